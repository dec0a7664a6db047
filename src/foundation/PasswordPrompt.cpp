/*
 * Keeps the one process-wide prompt pointer, which this code never deletes, and plays back
 * scripted answers in the order they were queued.
 */
#include "foundation/PasswordPrompt.h"

namespace {

IPasswordPrompt *g_prompt = nullptr;

} // namespace

IPasswordPrompt *passwordPrompt()
{
    return g_prompt;
}

IPasswordPrompt *setPasswordPrompt(IPasswordPrompt *APrompt)
{
    IPasswordPrompt *previous = g_prompt;
    g_prompt = APrompt;
    return previous;
}

bool ScriptedPasswordPrompt::execute(const TInputDlgRequest &ARequest, QString &AInputText)
{
    // Recorded before the script is looked at, so cancelled requests are listed too.
    m_requests.append(ARequest);
    if (m_script.isEmpty())
        return false;
    const std::optional<QString> answer = m_script.takeFirst();
    if (!answer)
        return false;
    AInputText = *answer;
    return true;
}

#pragma once
// Swallows the Escape key while a package is packed or unpacked: the step
// cannot stop halfway without leaving a broken work file, so a window must not
// take Escape as a cancel meanwhile. An application event filter, scoped to
// the step; a guard that finds one already installed leaves it alone.
#include <QObject>

class TEscKeyHook : public QObject {
public:
    TEscKeyHook();
    ~TEscKeyHook() override;
    TEscKeyHook(const TEscKeyHook &) = delete;
    TEscKeyHook &operator=(const TEscKeyHook &) = delete;

    // Whether any guard is filtering now.
    static bool Installed();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    bool FOwn = false;
};

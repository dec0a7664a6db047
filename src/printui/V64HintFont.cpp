/*
 * Makes tooltips use the system's general font in bold, application-wide.
 */
#include "printui/V64HintFont.h"

#include <QFontDatabase>
#include <QToolTip>

void InstallV64HintFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    QToolTip::setFont(font);
}

#include "app/SeisyouMain.h"
#include "controls/FocusStyle.h"
#include "controls/ScreenServices.h"
#include "platform/fb/EmbeddedEnv.h"
#include "printui/V64HintFont.h"
#include "printui/V64Preview.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallFocusStyle();
    // Before the first database call: the embedded engine's settings with the
    // program's memory limit (an engine root set in the environment is kept).
    fb::useEngineRoot(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                          .filePath(QStringLiteral("seisyou/firebird")));
    InstallQtTranslation();
    InstallScreenServices();
    InstallV64HintFont();
    InstallV64Screens();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const int code = RunSeisyou(QApplication::applicationFilePath(), args);
    RemoveScreenServices();
    return code;
}

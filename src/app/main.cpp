#include "app/SeisyouMain.h"
#include "controls/ScreenServices.h"
#include "print/V64HintFont.h"
#include "print/V64Preview.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallScreenServices();
    InstallV64HintFont();
    InstallV64Screens();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const int code = RunSeisyou(QApplication::applicationFilePath(), args);
    RemoveScreenServices();
    return code;
}

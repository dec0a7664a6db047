#include "app/SeisyouMain.h"
#include "controls/ScreenServices.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallScreenServices();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const int code = RunSeisyou(QApplication::applicationFilePath(), args);
    RemoveScreenServices();
    return code;
}

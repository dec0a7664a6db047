#pragma once
// Shared pieces of the print-library tests: the GUI application the printer
// device needs, a printer list of the test's own, a job folder with the
// error log redirected into it, and reading a data file back as lines.
//
// The engine's tests (test_print) run on a QGuiApplication and the engine's
// PDF-writer device; the screens' tests (test_printui, built with
// TV_PRINT_TEST_WIDGETS) on a QApplication with the Qt printer plugged in.
#include "print/PrintHelpers.h"
#include "print/V64ErrorLog.h"
#include "print/VdbPrint.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#ifdef TV_PRINT_TEST_WIDGETS
#include "printui/V64QtPrinter.h"

#include <QApplication>
#endif

#include <gtest/gtest.h>

#include <memory>

inline QGuiApplication *printTestApp()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return app;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_print";
    static char *argv[] = {name, nullptr};
#ifdef TV_PRINT_TEST_WIDGETS
    InstallV64QtPrinter();
    return new QApplication(argc, argv);
#else
    return new QGuiApplication(argc, argv);
#endif
}

// Printers and papers as a test wants them; Bind leaves the device alone.
class FakePrinterSystem : public IV64PrinterSystem {
public:
    QStringList names;
    int defaultIndex = -1;
    QList<TPaperEntry> papers;

    QStringList PrinterNames() const override { return names; }
    int DefaultPrinter() const override { return defaultIndex; }
    QList<TPaperEntry> Papers(int) const override { return papers; }
    void Bind(IV64PrinterDevice &device, int) const override { device.SetPdfFormat(); }
};

inline std::unique_ptr<FakePrinterSystem> fakePrinters(QStringList names, int defaultIndex)
{
    auto fake = std::make_unique<FakePrinterSystem>();
    fake->names = std::move(names);
    fake->defaultIndex = defaultIndex;
    fake->papers = {{8, QStringLiteral("A3"), 2970, 4200},
                    {9, QStringLiteral("A4"), 2100, 2970},
                    {13, QStringLiteral("B5 (JIS)"), 1820, 2570}};
    return fake;
}

// A temporary folder for the job files and the error log; the library's
// printer layer is one without any printer unless the test installs another.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        printTestApp();
        ASSERT_TRUE(dir.isValid());
        SetV64DocumentsFolder(dir.path());
        SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({}, -1)));
    }
    void TearDown() override
    {
        SetVdbPrint(nullptr);
        SetV64DocumentsFolder(QString());
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static QByteArray readBytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file's lines (split at CR LF, the last empty piece dropped).
    static QStringList readLines(const QString &file)
    {
        QStringList lines = QString::fromUtf8(readBytes(file)).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The lines after the 26-line header block.
    static QStringList bodyLines(const QString &file) { return readLines(file).mid(26); }

    QTemporaryDir dir;
};

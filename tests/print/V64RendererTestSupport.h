#pragma once
// The renderer's test fixture: job files in a temporary folder, a recording
// canvas at 254 dpi where one logical unit is 0.1 mm, the error log read back.
#include "PrintTestSupport.h"

#include "print/V64Def.h"
#include "print/V64Renderer.h"

#include <QRegularExpression>

class RendererTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        V64Def = V64DefaultRecord();
        V64Render() = TV64RenderState();
        QFile::remove(V64ErrorLogPath()); // the printer layer's own start-up line
    }
    void TearDown() override
    {
        V64Def = V64DefaultRecord();
        V64Render() = TV64RenderState();
        PrintTest::TearDown();
    }

    QString writeFile(const QString &name, const QStringList &lines, const QByteArray &raw = QByteArray())
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!raw.isEmpty())
            f.write(raw);
        else
            f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        return path(name);
    }

    // One page of the lines drawn; answers OutputPage's result.
    bool render(const QStringList &lines, TV64RecordingCanvas &c, const QString &kind = QStringLiteral("DAT"),
                bool even = false)
    {
        const QString file = writeFile(QStringLiteral("page.TMP"), lines);
        TV64TextFile f;
        EXPECT_TRUE(f.Open(file, kind != QLatin1String("DAT")));
        return OutputPage(kind, f, c, 254, 1.0, 1.0, 10, even, 0, 0, 0);
    }

    QStringList logLines() const
    {
        QString text = QString::fromUtf8(readBytes(V64ErrorLogPath()));
        QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Strip the time stamp "yy/MM/dd hh:mm:ss  ".
        for (QString &l : lines) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  ")).match(l).hasMatch())
                << l.toStdString();
            l = l.mid(19);
        }
        return lines;
    }
};

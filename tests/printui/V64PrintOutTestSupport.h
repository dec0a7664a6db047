#pragma once
// The print-out driver's fixture: a printer layer with one printer, a fake
// device that records documents, sheets, orientations, copies and what was
// drawn on each sheet, a scripted print dialog, a recording message sink and
// job files of numbered pages.
#include "V64RendererTestSupport.h"

#include "foundation/MessageSink.h"
#include "printui/V64PrintOut.h"

#include <QApplication>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

// The sheet owns its canvas, so it can be moved but not copied. Moving it leaves the canvas where
// it is, and references from Canvas() stay valid.
struct FakeSheet {
    int orientation = 0;
    std::unique_ptr<TV64RecordingCanvas> canvas = std::make_unique<TV64RecordingCanvas>(true);
    // The texts drawn on the sheet, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const TV64CanvasCall &c : canvas->Calls)
            if (c.op == QLatin1String("text"))
                out << c.text;
        return out;
    }
};

struct FakeDoc {
    QString title;
    int copies = 0;
    std::deque<FakeSheet> sheets;
    // Both flags stay false while the document is open; EndDoc sets this one and Abort the other.
    bool ended = false;
    bool aborted = false;
};

// What the fake devices of one test saw (devices come and go per job).
struct FakePrintLog {
    std::deque<FakeDoc> docs;
    bool pdf = false;
    bool failBegin = false;
    int failNewPageAt = 0; // the n-th sheet of the job fails (0: none)
    // Counts on across documents and is not reset by the device; replacing the log sets it back to
    // 0.
    int sheetsBegun = 0;
    // Gets the running sheet number, after the sheet is in the log but before anything is drawn on
    // it.
    std::function<void(int sheet)> onSheet;
    // Every sheet's texts, document after document.
    QList<QStringList> sheetTexts() const
    {
        QList<QStringList> out;
        for (const FakeDoc &d : docs)
            for (const FakeSheet &s : d.sheets)
                out << s.texts();
        return out;
    }
    int sheetCount() const
    {
        int n = 0;
        for (const FakeDoc &d : docs)
            n += int(d.sheets.size());
        return n;
    }
};

// Keeps a reference to the log, which must outlive the device.
class FakePrintDevice : public IV64PrintDevice {
public:
    explicit FakePrintDevice(FakePrintLog &log) : m_log(log) {}
    bool IsPdf() const override { return m_log.pdf; }
    int DpiX() const override { return 254; }
    int DpiY() const override { return 254; }
    QSize PrintableMm() const override { return VdbPrint().Orientation() == 1 ? QSize(287, 200) : QSize(200, 287); }
    bool BeginDoc(const QString &title) override
    {
        // Refuses before a document is added, so the log stays empty.
        if (m_log.failBegin)
            return false;
        FakeDoc d;
        d.title = title;
        d.copies = VdbPrint().Copies();
        m_log.docs.push_back(std::move(d));
        // The first sheet comes with the document, so NewPage serves the second sheet onwards.
        return sheet();
    }
    bool NewPage() override { return sheet(); }
    bool EndDoc() override
    {
        m_log.docs.back().ended = true;
        return true;
    }
    void Abort() override { m_log.docs.back().aborted = true; }
    // Needs a document with a sheet: back() on an empty deque is undefined.
    TV64Canvas &Canvas() override { return *m_log.docs.back().sheets.back().canvas; }

private:
    bool sheet()
    {
        // Counted before the failure check, so a failing sheet uses up its number without being
        // recorded. The count is at least 1 here, and a failNewPageAt of 0 can't match.
        ++m_log.sheetsBegun;
        if (m_log.failNewPageAt == m_log.sheetsBegun)
            throw std::runtime_error("paper jam");
        FakeSheet s;
        s.orientation = VdbPrint().Orientation();
        m_log.docs.back().sheets.push_back(std::move(s));
        if (m_log.onSheet)
            m_log.onSheet(m_log.sheetsBegun);
        return true;
    }
    FakePrintLog &m_log;
};

class ScriptedPrintDialog : public IV64PrintDialog {
public:
    bool answer = true;
    std::optional<TV64PrintRange> choose; // what the operator sets
    std::function<void()> onExec;
    int calls = 0;
    TV64PrintRange seen;
    bool Exec(TV64PrintRange &range) override
    {
        ++calls;
        // Copied before onExec and the choice, so it keeps what the driver offered.
        seen = range;
        if (onExec)
            onExec();
        // A cancelled dialog leaves the range untouched, even with a choice set.
        if (answer && choose)
            range = *choose;
        return answer;
    }
};

class PrintOutTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({QStringLiteral("Printer A")}, 0)));
        V64StartUp();
        ASSERT_TRUE(V64Ready());
        // The factory captures the fixture and the dialog is passed by address, so TearDown must
        // remove both before the fixture is destroyed.
        SetV64PrintDeviceFactory([this] { return std::make_unique<FakePrintDevice>(log); });
        SetV64PrintDialog(&dialog);
        SetV64PrintStartDelay(0);
    }
    void TearDown() override
    {
        SetV64PrintDeviceFactory(nullptr);
        SetV64PrintDialog(nullptr);
        SetV64PrintStartDelay(500);
        RendererTest::TearDown();
    }

    // A job of numbered pages "P1", "P2", ...; extra lines by page number.
    QString writeJob(const QString &name, int pages, const QMap<int, QStringList> &extra = {},
                     bool banner = true)
    {
        QStringList lines;
        if (banner)
            lines << QStringLiteral("*VELLUM64*□****") << QStringLiteral("*[SETTING]");
        else
            lines << QStringLiteral("*OTHER*");
        for (int p = 1; p <= pages; ++p) {
            // The separator goes between pages: three pages have two, with none after the last.
            if (p > 1)
                lines << QStringLiteral("E;");
            // Extra lines come ahead of the page's text; a page without any gets an empty list.
            lines << extra.value(p);
            lines << QStringLiteral("TEXT;1000;1000;P%1;ＭＳ 明朝;10;").arg(p);
        }
        return writeFile(name, lines);
    }
    // A form of pages "F1", "F2", ...
    QString writeForm(const QString &name, int pages)
    {
        QStringList lines;
        for (int p = 1; p <= pages; ++p) {
            if (p > 1)
                lines << QStringLiteral("E;");
            lines << QStringLiteral("TEXT;100;200;F%1;ＭＳ 明朝;10;").arg(p);
        }
        return writeFile(name, lines);
    }
    TV64DEF job(const QString &data, const QString &form = QString())
    {
        TV64DEF rec = V64DefaultRecord();
        rec.DataFile = data;
        rec.FormFile = form;
        rec.FORMPRINT = true;
        rec.ShowDLG = false;
        rec.Permit = true;
        rec.PaperSize = 9;
        rec.Copies = 1;
        rec.Zoom = 10;
        rec.PRINTERNUM = 0;
        rec.DocTitlet = QStringLiteral("テスト");
        return rec;
    }

    FakePrintLog log;
    ScriptedPrintDialog dialog;
    RecordingMessageSink sink;
    // Declared after the sink, so it is destroyed first and never outlasts the sink it points to.
    ScopedMessageSink scoped{&sink};
};

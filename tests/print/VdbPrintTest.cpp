// The printer layer: paper numbers, device settings, the path without any
// printer and the virtual A4 device.
#include "PrintTestSupport.h"

#include <QPageLayout>

namespace {

// Tests drive the printer layer with made-up printer lists and read back its device record, its
// device and its paper size. The second argument of fakePrinters is the index of the default
// printer, and -1 stands for none. With a default printer, setters change both the record and the
// device; without one they are ignored and the getters answer fixed defaults. The last test
// installs a layer as the shared one, because the text measuring there takes no layer as an
// argument.
class VdbPrintTest : public PrintTest {
protected:
    QStringList logLines() const
    {
        // The time stamp stays on the lines, so callers compare only the end of a line.
        return QString::fromUtf8(readBytes(V64ErrorLogPath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

TEST_F(VdbPrintTest, PaperNumberByNameThenBySizeWithinOneMillimetre)
{
    // Sizes are in tenths of a millimetre, length before width, and 77 is the caller's fallback.
    // An A4 length of 2970 accepts 2979 (difference 9) and refuses 2980 (difference 10), and both
    // sides have to fit.
    TVDBPrint vdb(fakePrinters({QStringLiteral("Office")}, 0));
    ASSERT_FALSE(vdb.DefPrintErr());
    struct Case {
        QString name;
        int length;
        int width;
        int expected;
    } cases[] = {
        {"", 2979, 2100, 9},     // within the window
        {"", 2980, 2100, 77},    // a difference of 1 mm is outside
        {"", 2961, 2091, 9},
        {"", 2970, 2110, 77},
        {"A3", 2970, 2100, 8},   // the name wins over the size
        {"B5 (JIS)", 0, 0, 13},
        {"Letter", 2970, 2100, 9}, // no name match: the size
        {"Letter", 0, 0, 77},
        {"a4", 0, 0, 77},        // names match exactly
    };
    for (const Case &c : cases)
        EXPECT_EQ(vdb.GetPaperNumber(c.name, c.length, c.width, 77), c.expected)
            << c.name.toStdString() << " " << c.length << "x" << c.width;
}

TEST_F(VdbPrintTest, WithoutADefaultPrinterTheDefaultsAnswerAndNothingChanges)
{
    // The log is emptied before the layer is made, so that the single line expected at the end can
    // only be the one its constructor writes.
    QFile::remove(V64ErrorLogPath());
    TVDBPrint vdb(fakePrinters({QStringLiteral("Office")}, -1));
    EXPECT_TRUE(vdb.DefPrintErr());
    // This copy is the yardstick: after all the calls below, the paper size, copies and field
    // flags have to equal it.
    const TV64DevMode before = vdb.DevMode();
    EXPECT_EQ(vdb.GetPaperSize(), 9);
    EXPECT_EQ(vdb.GetDuplex(), 1);
    EXPECT_EQ(vdb.GetTTOption(), 0);
    // Without a default printer the answer is 0 even for a known name, not the caller's fallback
    // of 77.
    EXPECT_EQ(vdb.GetPaperNumber(QStringLiteral("A4"), 2970, 2100, 77), 0);
    // From here to SetPrinterIndex each call tries to change something, and none may take effect.
    vdb.SetPaperSize(8);
    vdb.SetTTOption(2);
    vdb.SetUserPaperSize(1000, 1000);
    vdb.ResetUserPaperSize();
    TV64DEF para = V64DefaultRecord();
    para.Copies = 5;
    para.Color = 2;
    vdb.SetDevMode(para);
    TV64DEF read;
    // A value the layer would not write itself, so an overwritten record would show.
    read.DeviceName = QStringLiteral("untouched");
    vdb.GetDevMode(read);
    // Index 0 does name a listed printer, yet the settings still have to stay as they were.
    vdb.SetPrinterIndex(0);
    EXPECT_EQ(read.DeviceName, QStringLiteral("untouched"));
    EXPECT_EQ(vdb.DevMode().PaperSize, before.PaperSize);
    EXPECT_EQ(vdb.DevMode().Copies, before.Copies);
    EXPECT_EQ(vdb.DevMode().Fields, before.Fields);
    EXPECT_EQ(vdb.GetPaperSize(), 9);
    // One log line, written when the layer was made.
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.at(0).endsWith(QStringLiteral("Vdb.Create:デフォルトのプリンタが現在選択されていません")));
}

TEST_F(VdbPrintTest, VirtualDeviceIsA4)
{
    // With no printers at all the layer still offers a device, a PDF one, so paper sizes can be
    // asked for.
    TVDBPrint vdb(fakePrinters({}, -1));
    EXPECT_TRUE(vdb.DefPrintErr());
    const QSizeF mm = vdb.PaperMillimetres();
    EXPECT_NEAR(mm.width(), 210.0, 0.5);
    EXPECT_NEAR(mm.height(), 297.0, 0.5);
    EXPECT_TRUE(vdb.Device().IsPdf());
    EXPECT_EQ(vdb.PrinterIndex(), -1);
}

TEST_F(VdbPrintTest, DeviceSettingsAreWrittenFromAJobRecord)
{
    TVDBPrint vdb(fakePrinters({QStringLiteral("Office"), QStringLiteral("Lab")}, 1));
    EXPECT_EQ(vdb.GetTTOption(), 1); // set when the layer was made
    const TV64DevMode before = vdb.DevMode();
    // A fresh record holds 0 for colour, duplex and quality, and 0 means "leave the printer's
    // setting alone". The second round below gives all three a value.
    TV64DEF para;
    para.Scale = 80;
    para.Copies = 3;
    para.Collate = 1;
    vdb.SetDevMode(para); // colour, duplex and quality 0: the printer's stay
    EXPECT_EQ(vdb.DevMode().Scale, 80);
    EXPECT_EQ(vdb.DevMode().Copies, 3);
    EXPECT_EQ(vdb.DevMode().Collate, 1);
    EXPECT_EQ(vdb.DevMode().Color, before.Color);
    EXPECT_EQ(vdb.DevMode().Duplex, before.Duplex);
    EXPECT_EQ(vdb.DevMode().PrintQuality, before.PrintQuality);
    // The flag tells that the record's collate value is in force; the value alone would not show
    // it.
    EXPECT_TRUE(vdb.DevMode().Fields & DM_COLLATE);
    EXPECT_EQ(vdb.Device().CopyCount(), 3);
    EXPECT_TRUE(vdb.Device().CollateCopies());

    para.Color = 2;
    para.Duplex = 3;
    para.PrintQuality = -2;
    vdb.SetDevMode(para);
    EXPECT_EQ(vdb.DevMode().Color, 2);
    EXPECT_EQ(vdb.DevMode().Duplex, 3);
    EXPECT_EQ(vdb.DevMode().PrintQuality, -2);
    EXPECT_TRUE(vdb.Device().IsColor());
    EXPECT_EQ(vdb.Device().Duplex(), 3);
    // Quality -2 is a symbolic level, not a dpi figure; the device turns it into 150 dpi.
    EXPECT_EQ(vdb.Device().Resolution(), 150);

    // Reading back is selective: name, form, printer number, scale, copies, duplex, bin and
    // resolution are filled in, while paper size and colour keep what the caller put there. The
    // values 42 and 7 differ from the device's 9 and 2 to prove it.
    TV64DEF read;
    read.PaperSize = 42;
    read.Color = 7;
    vdb.GetDevMode(read);
    EXPECT_EQ(read.DeviceName, QStringLiteral("Lab"));
    EXPECT_EQ(read.FormName, QStringLiteral("A4"));
    EXPECT_EQ(read.PRINTERNUM, 1);
    EXPECT_EQ(read.Orientation, 0);
    EXPECT_EQ(read.Scale, 80);
    EXPECT_EQ(read.Copies, 3);
    EXPECT_EQ(read.Duplex, 3);
    EXPECT_EQ(read.BINNUM, 7);
    EXPECT_EQ(read.YResolution, 150);
    EXPECT_EQ(read.PaperSize, 42); // left as it was
    EXPECT_EQ(read.Color, 7);
}

TEST_F(VdbPrintTest, PaperNumbersAndUserPaperSize)
{
    TVDBPrint vdb(fakePrinters({QStringLiteral("Office")}, 0));
    struct Case {
        int number;
        double width;
        double length;
    } cases[] = {{9, 210, 297}, {8, 297, 420}, {12, 250, 354}, {13, 182, 257}};
    for (const Case &c : cases) {
        vdb.SetPaperSize(c.number);
        if (c.number == 13) {
            EXPECT_EQ(vdb.DevMode().FormName, QStringLiteral("B5 (JIS)"));
        }
        EXPECT_EQ(vdb.GetPaperSize(), c.number);
        EXPECT_NEAR(vdb.PaperMillimetres().width(), c.width, 0.5) << c.number;
        EXPECT_NEAR(vdb.PaperMillimetres().height(), c.length, 0.5) << c.number;
    }
    // The user size is given as length, then width, in tenths of a millimetre: 2000 and 1000 make
    // a sheet 100 mm wide and 200 mm high.
    vdb.SetPaperSize(256);
    vdb.SetUserPaperSize(2000, 1000);
    EXPECT_EQ(vdb.DevMode().Fields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH),
              quint32(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH));
    EXPECT_NEAR(vdb.PaperMillimetres().width(), 100, 0.5);
    EXPECT_NEAR(vdb.PaperMillimetres().height(), 200, 0.5);
    vdb.ResetUserPaperSize();
    // Resetting clears the length and width flags, but the paper number stays 256, so a caller
    // wanting a standard sheet has to set its number again.
    EXPECT_EQ(vdb.DevMode().Fields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
    EXPECT_EQ(vdb.DevMode().PaperLength, 0);
    EXPECT_EQ(vdb.GetPaperSize(), 256);
}

TEST_F(VdbPrintTest, LeftPositionOnThePrinter)
{
    // GetPrinterLeftPos gets no layer as an argument, so the one for this test is installed as the
    // shared layer first.
    SetVdbPrint(std::make_unique<TVDBPrint>(fakePrinters({QStringLiteral("Printer A")}, 0)));
    ASSERT_TRUE(V64StartUp());
    const int left = GetPrinterLeftPos(1000, QStringLiteral("ABCDEF"), QStringLiteral("ＭＳ 明朝"), QStringLiteral("LEFT"),
                                       QString(), 10);
    const int centre = GetPrinterLeftPos(1000, QStringLiteral("ABCDEF"), QStringLiteral("ＭＳ 明朝"),
                                         QStringLiteral("CENTER"), QString(), 10);
    const int right = GetPrinterLeftPos(1000, QStringLiteral("ABCDEF"), QStringLiteral("ＭＳ 明朝"),
                                        QStringLiteral("RIGHT"), QString(), 10);
    EXPECT_EQ(left, 1000);
    EXPECT_LT(right, centre);
    EXPECT_LT(centre, left);
    // Six half-width characters of 10 points are about 6 x 1.76 mm wide.
    EXPECT_NEAR(1000 - right, 106, 15);
    // Centring shifts by half of what right alignment does; doubling also doubles its rounding
    // error, hence the tolerance of 2.
    EXPECT_NEAR(2 * (1000 - centre), 1000 - right, 2);
}

} // namespace

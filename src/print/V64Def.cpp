/*
 * Holds the shared print record with its defaults and the start-up state of the library.
 * V64StartUp builds the font lists, then sets up the printer layer, and keeps the outcome in
 * g_ready, which V64Ready answers until V64ShutDown clears both flags.
 */
#include "print/V64Def.h"

#include "print/V64Renderer.h"

#include "print/VdbPrint.h"
#include "print/V64ErrorLog.h"

#include <exception>

TV64DEF V64DefaultRecord()
{
    TV64DEF d;
    d.PaperName = QStringLiteral("A4");
    d.PRINTERNUM = -1;
    d.PaperSize = 9;
    d.OutPutPaper = 0;
    d.Orientation = 0;
    d.Scale = 100;
    d.Copies = 1;
    d.PrintQuality = -4;
    d.Color = 0;
    d.Duplex = 1;
    d.Collate = 0;
    d.BINNUM = 7;
    d.NETCOLOR1 = 0xC0C0C0;
    d.NETCOLOR2 = 0xC0C0C0;
    d.UserColor1 = 0;
    d.UserColor2 = 0;
    d.OcrGreen = 0x2CBE00;
    d.OcrBlue = 0xAC661F;
    d.OcrBrown = 0x23234D;
    d.OcrPink = 0x7F02F0;
    d.OcrOrange = 0x41B3FE;
    d.OcrViolet = 0x903D57;
    d.OcrPurple = 0x741A82;
    d.FORMPRINT = true;
    d.ShowDLG = true;
    d.Zoom = 10;
    d.SizeChange = false;
    d.ModeSw = true;
    d.PaperLength = 2970;
    d.PaperWidth = 2100;
    d.Permit = true;
    d.ImageOut = false;
    d.CurrentPage = true;
    // Ratios are in thousandths, so 1000 leaves the coordinates unscaled.
    d.V_RATIO = 1000;
    d.H_RATIO = 1000;
    d.GrayScale = false;
    d.PrevPaperButton = false;
    d.NextPaperButton = false;
    d.YResolution = 0;
    d.Fields = 0;
    d.PageBango.Switch = false;
    d.PageBango.Left = 0;
    d.PageBango.Top = 0;
    d.PageBango.Alignment = 2;
    d.PageBango.Format = QStringLiteral("(%d/%d)");
    d.PageBango.FontName = QStringLiteral("ＭＳ 明朝");
    d.PageBango.FontSize = 10;
    // With 0 no page number is drawn: OutputPage asks for Switch and a count of 1 or 2.
    d.PageBango.ParamCount = 0;
    return d;
}

TV64DEF V64Def = V64DefaultRecord();

namespace {
bool g_started = false;
bool g_ready = false;
} // namespace

bool V64StartUp()
{
    if (g_started)
        return g_ready;
    // Set before the work, so a failed attempt is not repeated: later calls answer the kept false.
    g_started = true;
    try {
        InitFontLists();
        TVDBPrint &vdb = VdbPrint();
        vdb.SetTTOption(2);
        g_ready = true;
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("V64.StartUp:%1").arg(QString::fromUtf8(e.what())));
        g_ready = false;
    }
    return g_ready;
}

void V64ShutDown()
{
    // With g_started cleared, the next V64StartUp runs the whole set-up again.
    g_started = false;
    g_ready = false;
}

bool V64Ready()
{
    return g_ready;
}

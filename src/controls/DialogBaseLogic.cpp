/*
 * Works out, from plain values alone, where a dialog opens, which action a key release asks for,
 * how far a form is zoomed for the operator's font, and what small edits to captions, typed keys
 * and messages give. The functions touch no widget and share no state, so they can be called in
 * any order; the caller gathers the rectangles, margins and font sizes and applies the answer.
 * Cases with no sensible result come back as neutral values (no place, no action, ratio 1.0, 0, an
 * empty string) rather than as errors.
 */
#include "controls/DialogBaseLogic.h"

#include "foundation/Rounding.h"
#include "foundation/TextUtils.h"

#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// round(a * b / c), halves away from zero, as the platform's MulDiv.
int mulDiv(int a, int b, int c)
{
    // A zero divisor gives -1, not a crash, so callers that divide by a result test for values
    // above 0.
    if (c == 0)
        return -1;
    const long long n = static_cast<long long>(a) * b;
    // The product is held in 64 bits and rounded on magnitudes, with the sign put back afterwards:
    // 11 * 96 / 72 is (2112 + 72) / 144 = 15.
    const long long q = (std::llabs(n) * 2 + std::llabs(c)) / (2 * std::llabs(static_cast<long long>(c)));
    return int(((n < 0) != (c < 0)) ? -q : q);
}

QPoint screenCentre(const QRect &screen, const QRect &form)
{
    return QPoint(screen.left() + (screen.width() - form.width()) / 2,
                  screen.top() + (screen.height() - form.height()) / 2);
}

} // namespace

std::optional<QPoint> CalcDaialogShowPlace(const TShowPlaceInput &in)
{
    const QRect &wa = in.WorkArea;
    // One past the last column, since QRect::right() would be one less.
    const int right = wa.left() + wa.width();
    const int bottom = wa.top() + wa.height();
    // After the first time, a form whose corner lies strictly inside the work area stays where it
    // is (no place returned); a corner exactly on the left or top edge is placed again.
    if (!in.FirstTimeFlg && in.Form.left() > wa.left() && in.Form.left() < right && in.Form.top() > wa.top()
        && in.Form.top() < bottom)
        return std::nullopt;

    const int w = in.Form.width();
    const int h = in.Form.height();
    int x = 0;
    int y = 0;
    switch (in.Place) {
    case dsCenter:
        if (!in.MainShowing)
            return screenCentre(in.Screen, in.Form);
        // Centres in the main form's inner area, so the border, title, menu and control bar
        // heights are added before the half difference.
        x = in.MainForm.left() + in.FlameHeight + in.ALeft + int(std::trunc((in.AWidth - w) / 2.0));
        y = in.MainForm.top() + in.FlameHeight + in.TittleHeight + in.MenuBarHeight + in.ControlBarHeight + in.ATop
            + int(std::trunc((in.AHeight - h) / 2.0));
        break;
    case dsOwnerCenter:
        if (!in.MainShowing)
            return screenCentre(in.Screen, in.Form);
        x = in.MainForm.left() + int(std::trunc((in.MainForm.width() - w) / 2.0));
        y = in.MainForm.top() + int(std::trunc((in.MainForm.height() - h) / 2.0));
        break;
    case dsFree:
    case dsScreenCenter:
        return screenCentre(in.Screen, in.Form);
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x + w > right)
        x = right - w;
    if (y + h > bottom)
        y = bottom - h;
    // The pull to the right or bottom edge can go negative again: with w = 1000 and right = 800, x
    // becomes -200. A dialog-border form returns to 0 so that its top-left stays reachable; a
    // sizeable one keeps -200.
    if (in.DialogBorder) {
        x = std::max(x, 0);
        y = std::max(y, 0);
    }
    return QPoint(x, y);
}

QPoint FitFrameInArea(const QPoint &AFramePlace, const QSize &AClient, const QMargins &AFrame, const QRect &AArea)
{
    const int w = AClient.width() + AFrame.left() + AFrame.right();
    const int h = AClient.height() + AFrame.top() + AFrame.bottom();
    const auto fit = [](int AStart, int ASize, int AAreaStart, int AAreaSize) {
        // The area's start wins over its end, so a frame larger than the area keeps its title bar
        // visible and overhangs at the right or bottom.
        return std::max(std::min(AStart, AAreaStart + AAreaSize - ASize), AAreaStart);
    };
    const int x = fit(AFramePlace.x(), w, AArea.left(), AArea.width());
    const int y = fit(AFramePlace.y(), h, AArea.top(), AArea.height());
    // The answer is the client's corner, not the frame's: a frame fitted at x = 584 with a left
    // margin of 8 gives 592.
    return QPoint(x + AFrame.left(), y + AFrame.top());
}

bool IsFinishedFrame(const QMargins &AFrame)
{
    // All-zero margins mean no frame is known yet; a frame thicker below than above is not
    // accepted either, as the title bar sits on top.
    return !AFrame.isNull() && AFrame.left() >= 0 && AFrame.right() >= 0 && AFrame.top() >= 0 && AFrame.bottom() >= 0
           && AFrame.top() >= AFrame.bottom();
}

TBSDIKeyAction DialogKeyUpAction(TBSDIBorder ABorder, int AKey, Qt::KeyboardModifiers AModifiers,
                                 TOkButtonState AOk, bool AFocusMove)
{
    // Keypad and the like do not count as modifiers here.
    const Qt::KeyboardModifiers held =
        AModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::NoModifier)
        return TBSDIKeyAction::None;
    const bool dialog = ABorder == TBSDIBorder::Dialog;
    if (AKey == Qt::Key_Escape)
        return dialog ? TBSDIKeyAction::Close : TBSDIKeyAction::None;
    if (AKey == Qt::Key_F12) {
        if (!dialog)
            return TBSDIKeyAction::Close;
        // With the OK button absent or disabled, F12 does nothing and the dialog stays open.
        if (AOk != TOkButtonState::Enabled)
            return TBSDIKeyAction::None;
        return AFocusMove ? TBSDIKeyAction::FocusClickOk : TBSDIKeyAction::ClickOk;
    }
    return TBSDIKeyAction::None;
}

int FontPixelHeight(int APointSize, int APpi)
{
    // A point is 1/72 inch, so 10 points at 96 ppi give 13 pixels.
    return mulDiv(APointSize, APpi, 72);
}

TZoomResult CalcFormZoom(int ANowFontPt, int ADefaultFontPt, int AScreenPpi, int ANowFontHeight,
                         int ADefaultFontHeight)
{
    TZoomResult r;
    r.P = ADefaultFontPt != 10 ? 96 : AScreenPpi;
    const int now = mulDiv(ANowFontPt, AScreenPpi, 96);
    const int def = mulDiv(ADefaultFontPt, AScreenPpi, 96);
    // Truncated, not rounded: 12 against 9 points at 96 ppi gives 133.
    r.Scale = def > 0 ? int(std::trunc(double(now) / double(def) * 100.0)) : 100;
    if (r.Scale <= 0)
        r.Scale = 100;
    const double dpi = double(r.Scale) / 100.0 * r.P;
    r.ZoomDpi = int(HasuuSyori(1, Currency::fromDouble(dpi)).truncUnits());
    // A height of 0 means not given and is derived from the point size; the sign is dropped
    // because font heights may be negative.
    const int nowH = std::abs(ANowFontHeight ? ANowFontHeight : FontPixelHeight(ANowFontPt, AScreenPpi));
    const int defH = std::abs(ADefaultFontHeight ? ADefaultFontHeight : FontPixelHeight(ADefaultFontPt, AScreenPpi));
    r.ZoomRaito = defH > 0 ? RoundDownAt(2, double(nowH) / double(defH)) : 1.0;
    if (r.ZoomRaito <= 0)
        r.ZoomRaito = 1.0;
    return r;
}

double CalcZoomRaito2(int ANowFontHeight, int ADefaultFontHeight)
{
    const int defH = std::abs(ADefaultFontHeight);
    if (defH == 0)
        return 1.0;
    const double r = RoundDownAt(3, double(std::abs(ANowFontHeight)) / double(defH));
    return r > 0 ? r : 1.0;
}

QSize CalcMinimumFormSize(TBSDIBorder ABorder, bool AFormSize, QSize ADesigned)
{
    if (ABorder != TBSDIBorder::Sizeable || !AFormSize)
        return QSize(0, 0);
    // Sixty percent of the designed size, truncated: 801 x 601 gives 480 x 360. The 0 x 0 above
    // sets no minimum.
    return QSize(int(std::trunc(ADesigned.width() * 0.6)), int(std::trunc(ADesigned.height() * 0.6)));
}

QString MedicalLabelText(const QString &ACaption)
{
    QString s = ACaption;
    // The longer term must go first; otherwise the second replacement would turn it into "本・施設".
    s.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
    s.replace(QStringLiteral("支店"), QStringLiteral("施設"));
    return s;
}

QChar fnKeyRestrict(int AMode, QChar AKey, const QString &ABuff)
{
    const ushort k = AKey.unicode();
    // Backspace (8), Enter (13) and the digits pass in every mode; the modes only decide about
    // other characters.
    if (k == 8 || k == 13 || (k >= '0' && k <= '9'))
        return AKey;
    bool pass = false;
    switch (AMode) {
    case 1: pass = false; break;
    case 2: pass = k == '-'; break;
    // ABuff is consulted only to refuse a second decimal point; a minus passes at any position.
    case 3: pass = k == '-' || (k == '.' && !ABuff.contains(QLatin1Char('.'))); break;
    case 4: pass = k == '/'; break;
    default: pass = true; break;
    }
    return pass ? AKey : QChar(0);
}

int fnGetFinNo(int ACode)
{
    // Codes 11 to 47 map to 1 to 37, and 99 follows as 38; 0 means no number.
    if (ACode >= 11 && ACode <= 47)
        return ACode - 10;
    if (ACode == 99)
        return 38;
    return 0;
}

QString CaretPosAddTextTo(const QString &AEditText, int ACursor, int ASelStart, int ASelLength, int AMaxLength,
                          const QString &AText)
{
    // Into an empty edit the text goes unchanged, skipping the length limit and the trimming
    // below.
    if (AEditText.isEmpty())
        return AText;
    QString s = AEditText;
    if (ASelLength > 0 && ASelStart >= 0 && ASelStart < s.size()) {
        // Only the selected run is replaced; equal text elsewhere stays.
        s.replace(ASelStart, std::min<int>(ASelLength, s.size() - ASelStart), AText);
    } else {
        // The caret is clamped because QString::insert would pad with spaces when the position
        // lies past the end.
        s.insert(std::clamp<int>(ACursor, 0, s.size()), AText);
    }
    // The limit applies before the trimming; 0 or less means no limit.
    if (AMaxLength > 0)
        s = LeftJustify(s, AMaxLength);
    return TrimZenHan(s);
}

QString KansaZumiMessage(int AProcType, const QString &AFixDate)
{
    // Types 1 to 3 speak of a single entry and ignore AFixDate; an unknown type gives an empty
    // string.
    switch (AProcType) {
    case 0: return QStringLiteral("%1以前の日付は監査処理が終了しているため、入力が禁止されています。").arg(AFixDate);
    case 1: return QStringLiteral("この仕訳は監査処理が終了しているため、修正は禁止されています。");
    case 2: return QStringLiteral("この仕訳は監査処理が終了しているため、削除は禁止されています。");
    case 3: return QStringLiteral("この仕訳は監査処理が終了しているため、削除取消は禁止されています。");
    case 4: return QStringLiteral("%1以前の日付は監査処理が終了しているため、転送が禁止されています。").arg(AFixDate);
    case 5: return QStringLiteral("%1以前の日付は監査処理が終了しているため、削除は禁止されています。").arg(AFixDate);
    case 6: return QStringLiteral("%1以前の日付は監査処理が終了しているため、作成が禁止されています。").arg(AFixDate);
    default: return QString();
    }
}

QString InitFailedMessage(const QString &ACaption)
{
    return ACaption + QStringLiteral("画面の初期化に失敗しました。\r処理を終了します。");
}

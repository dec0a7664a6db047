#pragma once
// "帳票色の選択": the four colours of a report (frame lines, rules, heading
// and total shading). Mode 0 makes them the operator's environment colours
// (SystemDef and the SYSDEF row); mode 1 only hands them back and offers the
// way back to the environment colours. The operator's sixteen custom colours
// of the colour picker are kept under "Pallet_CustomColor".
#include "controls/DialogBase.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QFrame;
class TDM;
class TxPlButton;

// The custom colours as stored: "ColorA=BBGGRR" .. "ColorP=BBGGRR", each
// ended by "\r".
QString CustomColorText(const QList<QColor> &colors);
// Sixteen colours from the stored text (lines ended by CR, LF or CR LF);
// lines that are missing or unreadable stay white.
QList<QColor> CustomColorsFromText(const QString &text);

// The colour picker: a colour, or nullopt when cancelled. It sees and may
// change QColorDialog's custom colours. Tests script it; an empty function
// goes back to QColorDialog.
using TPrnColorPicker = std::function<std::optional<QColor>(QWidget *parent, const QColor &start)>;
void SetPrnColorPicker(TPrnColorPicker picker);

class TPrnColorSetBox : public TBSDI {
    Q_OBJECT
public:
    explicit TPrnColorSetBox(TDM *ADM, QWidget *AParent = nullptr);
    ~TPrnColorSetBox() override;

    void setPrepare(bool AValue);
    void setProcType(int AValue) { FProcType = AValue; }
    int LineColor1() const { return FLineColor1; }
    int LineColor2() const { return FLineColor2; }
    int NetColor1() const { return FNetColor1; }
    int NetColor2() const { return FNetColor2; }
    void setLineColor1(int AValue);
    void setLineColor2(int AValue);
    void setNetColor1(int AValue);
    void setNetColor2(int AValue);

    // Handlers.
    void btnLineColor1Click(int ATag);
    void lblKankyoColorClick();
    void btnOKClick();

    // The colour a panel shows (0 .. 3).
    int PanelColor(int AIndex) const { return m_panelColor[std::size_t(AIndex)]; }
    QList<QColor> CustomColors() const { return m_customColors; }

    QLabel *lblKankyoColor;
    std::array<TxPlButton *, 4> btnChange{};
    TxPlButton *btnOK;
    TxPlButton *btnCancel;

protected:
    void onFirstShow() override;
    void onClose() override;

private:
    void InitDisplay();
    void setPanel(int AIndex, int AColor);

    TDM *m_dm;
    bool FPrepare = false;
    int FProcType = 0;
    std::array<QFrame *, 4> FPanelColor{};
    std::array<int, 4> m_panelColor{};
    int FLineColor1 = 0;
    int FLineColor2 = 0;
    int FNetColor1 = 0;
    int FNetColor2 = 0;
    QList<QColor> m_customColors;
};

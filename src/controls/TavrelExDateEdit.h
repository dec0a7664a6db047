#pragma once
// Era-aware date and time edit: a row of small fields for year, month, day, hour,
// minute and second, each with its unit label, an era combo in front of the year
// and an AM/PM combo in front of the hour. The rules live in TavrelExDateLogic.
//
// Bad input never throws: every read checks the input first; a failed check
// shows its message (DisplayError, DialogCaption as title) through the message
// sink, puts the focus on the part at fault, keeps the last good value and
// answers an empty optional. ErrorKinds names the fault.
#include "controls/KikanPanelTarget.h"
#include "controls/TavrelExDateLogic.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QKeyEvent;
class QLineEdit;

// One unit label ("年", "月", ...).
class TTavrelExDateEditLabel : public QWidget {
    Q_OBJECT
public:
    explicit TTavrelExDateEditLabel(const QString &caption, QWidget *parent = nullptr);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    void setLabelColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QColor m_color;
};

class TTavrelExDateEdit : public QWidget, public IEraDateEditTarget {
    Q_OBJECT
public:
    explicit TTavrelExDateEdit(QWidget *parent = nullptr);
    ~TTavrelExDateEdit() override;

    // --- value
    // Checks the input; the value, TDateTime(0) when empty; nothing after a failed check.
    std::optional<TDateTime> DateTime();
    std::optional<TDateTime> Date() { return DateTime(); }
    // Keeps the parts of the value the style shows, clamps and shows it. A value that
    // is no date reports derSetDateTimeError and answers false.
    bool setDateTime(TDateTime value);
    bool setDate(TDateTime value) { return setDateTime(value); }
    void SetEditEmpty();
    // Runs the check of the input (reports a failure as described above).
    bool CheckInput();
    // Split value after a check.
    std::optional<int> GengoYear();
    std::optional<int> Year();
    std::optional<int> Month();
    std::optional<int> Day();
    std::optional<int> Hour();
    std::optional<int> Minute();
    std::optional<int> Second();
    std::optional<QString> GengoStr();
    std::optional<QString> GengoYearStr();
    std::optional<QString> YearStr();
    std::optional<QString> MonthStr();
    std::optional<QString> DayStr();
    std::optional<QString> AmpmStr();
    std::optional<QString> HourStr();
    std::optional<QString> MinuteStr();
    std::optional<QString> SecondStr();
    bool IsEmpty() const { return m_isEmpty; }
    TTavrelExDateEditErrors ErrorKinds() const { return m_errors; }
    TDateTime BaseDate() const { return ExDateBaseDate(); }
    bool Focused() const { return m_focused; }

    // --- eras
    // Uses the given era table (newest first) instead of the built-in eras.
    void SetGengoRec(const TGengoArray &table);
    const TGengoArray &offeredEras() const { return m_offered; }
    // The dialog base's set-up: the era table, era input (the era combo)
    // and era display (era years instead of western ones), and the colours
    // of a disabled control.
    void SetEraSetup(bool AEraInput, bool AEraDisplay, const TGengoArray &ATable, const QColor &ADisableColor,
                     const QColor &ADisableFontColor) override;

    // --- settings
    TDateTime MinDate() const { return m_minDate; }
    void setMinDate(TDateTime value);
    TDateTime MaxDate() const { return m_maxDate; }
    void setMaxDate(TDateTime value);
    TTavrelExDateEditStyle EditStyle() const { return m_style; }
    void setEditStyle(TTavrelExDateEditStyle style);
    bool EditGengo() const { return m_editGengo; }
    void setEditGengo(bool value);
    bool EditAmpm() const { return m_editAmpm; }
    void setEditAmpm(bool value);
    TTavrelExRekiSet Gengo() const { return m_gengo; }
    // Re-reads the input under the old setting first; a bad input keeps the old one.
    bool setGengo(TTavrelExRekiSet value);
    TTavrelExYeardigitSet Yeardigit() const { return m_yeardigit; }
    void setYeardigit(TTavrelExYeardigitSet value);
    bool UseWarekiTable() const { return m_useWarekiTable; }
    void setUseWarekiTable(bool value);
    int SpaceWidth() const { return m_spaceWidth; }
    void setSpaceWidth(int value);
    QColor LabelColor() const { return m_labelColor; }
    void setLabelColor(const QColor &c);
    void setLabelCaption(TExDatePart part, const QString &caption);
    bool AutoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool v) { m_autoSelect = v; }
    bool CanEmpty() const { return m_canEmpty; }
    void setCanEmpty(bool v) { m_canEmpty = v; }
    bool DropDownKey() const { return m_dropDownKey; }
    void setDropDownKey(bool v) { m_dropDownKey = v; }
    bool EnterNext() const { return m_enterNext; }
    void setEnterNext(bool v) { m_enterNext = v; }
    bool ExitCheck() const { return m_exitCheck; }
    void setExitCheck(bool v) { m_exitCheck = v; }
    bool DisplayError() const { return m_displayError; }
    void setDisplayError(bool v) { m_displayError = v; }
    QString DialogCaption() const { return m_dialogCaption; }
    void setDialogCaption(const QString &v) { m_dialogCaption = v; }
    QColor Color() const { return m_color; }
    void setColor(const QColor &c);
    QColor FocusedColor() const { return m_focusedColor; }
    void setFocusedColor(const QColor &c) { m_focusedColor = c; }
    QColor DisableColor() const { return m_disableColor; }
    void setDisableColor(const QColor &c);
    QColor DisableFontColor() const { return m_disableFontColor; }
    void setDisableFontColor(const QColor &c);
    bool TabStop() const { return m_tabStop; }
    void setTabStop(bool value);

    // --- parts
    QComboBox *GengoCombo() const { return m_gengoCombo; }
    QComboBox *AmpmCombo() const { return m_ampmCombo; }
    QLineEdit *edit(TExDatePart part) const;
    TTavrelExDateEditLabel *label(TExDatePart part) const;
    // Height of one row.
    int singleHeight() const { return m_singleHeight; }

    QSize sizeHint() const override;

    // Years and months from date1 to date2 (see the rules).
    static bool GetAge(TDateTime date1, TDateTime date2, int ageType, int &gAge, int &gMonth)
    {
        return ::GetAge(date1, date2, ageType, gAge, gMonth);
    }

signals:
    void OnChange(QObject *part);
    void OnClick(QObject *part);
    void OnKeyDown(QObject *part, int key, Qt::KeyboardModifiers modifiers);
    void OnKeyPress(QObject *part, const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TExDateSettings settings() const;
    TExDateTexts texts() const;
    void fillGengoList();
    void selectGengoRange();
    void layoutParts();
    void applyColors();
    void showValue();
    void inputError(TExDatePart part, const QString &message);
    bool checkOrReport();
    QWidget *partWidget(TExDatePart part) const;
    QWidget *firstShownPart() const;
    bool partKeyPress(QObject *part, QKeyEvent *event);
    bool partKeyDown(QObject *part, QKeyEvent *event);
    void onFocusChanged(QWidget *old, QWidget *now);
    void applyPartFocusPolicy(bool tabStops);

    TDateTime m_value;
    TDateTime m_minDate, m_maxDate;
    TTavrelExRekiSet m_gengo = rsWareki;
    bool m_canEmpty = true;
    bool m_isEmpty = true;
    bool m_autoSelect = true;
    TExDateShow m_split;
    TTavrelExYeardigitSet m_yeardigit = yddigit4;
    QColor m_focusedColor;
    QColor m_disableFontColor;
    QColor m_disableColor;
    QLineEdit *m_edits[6] = {};
    TTavrelExDateEditLabel *m_labels[6] = {};
    QColor m_labelColor;
    int m_spaceWidth = 7;
    QComboBox *m_gengoCombo = nullptr;
    QComboBox *m_ampmCombo = nullptr;
    bool m_editGengo = true;
    bool m_editAmpm = false;
    bool m_enterNext = true;
    bool m_exitCheck = false;
    bool m_displayError = true;
    bool m_dropDownKey = true;
    QString m_dialogCaption;
    TTavrelExDateEditStyle m_style = desYearMonthDay;
    bool m_tabStop = true;
    QColor m_color;
    TTavrelExDateEditErrors m_errors;
    bool m_focused = false;
    int m_singleHeight = 0;
    bool m_useWarekiTable = false;
    TGengoArray m_gengoRec;
    TGengoArray m_offered;
    QSize m_size;
};

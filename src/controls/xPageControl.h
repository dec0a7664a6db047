#pragma once
// Tabbed page control whose tab row takes part in the own controls' keyboard
// habit: Enter and the arrow keys of KeyStyles move the focus to the next or
// previous control of the window.
#include "controls/KeyStyles.h"

#include <QTabWidget>

class TxPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TxPageControl(QWidget *parent = nullptr);

    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = styles; }

private:
    TKeyStyles m_keyStyles = DefaultKeyStyles;
};

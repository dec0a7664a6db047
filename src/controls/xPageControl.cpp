#include "controls/xPageControl.h"

#include <QTabBar>

namespace {

// The tab row has the focus, so it is the one that hosts the key styles.
class TxPageTabBar final : public QTabBar, public IKeyStyleHost {
public:
    TxPageTabBar(TxPageControl *owner) : m_owner(owner) { TKeyStyleFilter::attach(this); }

    TKeyStyles keyStyles() const override { return m_owner->KeyStyles(); }
    void keyStyleMove(bool next) override { focusNextPrevChild(next); }

private:
    TxPageControl *m_owner;
};

} // namespace

TxPageControl::TxPageControl(QWidget *parent) : QTabWidget(parent)
{
    setTabBar(new TxPageTabBar(this));
}

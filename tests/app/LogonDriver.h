#pragma once
// Acts on the log-on dialog once it shows as the modal window.
#include "app/LogonBox.h"

#include <QApplication>
#include <QTimer>

#include <functional>

inline void onLogon(std::function<void(TLogonBox &)> AAct)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AAct] {
        if (auto *box = qobject_cast<TLogonBox *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            AAct(*box);
        }
    });
    timer->start();
}

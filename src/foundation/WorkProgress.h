#pragma once
// The progress hook of long engine work: the work tells where it stands and
// asks whether the operator wants it stopped; it never handles events itself.
// The screens implement it over their progress window and run the work on a
// worker behind it, so every call may come from a worker thread.
#include <QString>

class IWorkProgress {
public:
    virtual ~IWorkProgress() = default;
    // The main line of the progress window.
    virtual void SetInfoLabel(const QString &AText) = 0;
    // The smaller line under it (empty: hidden).
    virtual void SetProgressText(const QString &AText) = 0;
    // True once the operator asked to stop.
    virtual bool Cancelled() const = 0;
};

// Shows nothing and never asks to stop (work without a window).
class TNoWorkProgress : public IWorkProgress {
public:
    void SetInfoLabel(const QString &) override {}
    void SetProgressText(const QString &) override {}
    bool Cancelled() const override { return false; }
};

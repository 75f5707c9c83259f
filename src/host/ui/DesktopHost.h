#pragma once

#include "HostServices.h"

#include <QPointer>
#include <QWidget>

// The host services of a desktop session: the executable's folder (or, for an installed copy, the user's
// configuration folder and the installed manual), Qt message boxes, and leaving the event loop.
class DesktopHost : public HostServices
{
public:
    explicit DesktopHost(AnswerCaptions captions) : m_captions(std::move(captions)) {}

    QString programFolder() const override;
    QString listFileFolder() const override;
    QString manualFolder() const override;
    Result prepareListFile(const QString& fileName) override;
    int messageBox(const QString& text, int buttons, const QString& title) override;
    void programEnd() override;

    // The window that message boxes belong to.
    void setDialogParent(QWidget* parent) { m_parent = parent; }

private:
    QPointer<QWidget> m_parent;
    AnswerCaptions m_captions;
};

// The message box itself, shared by the desktop host and anything that needs the same look.
int showMessageBox(QWidget* parent, const QString& text, int buttons, const QString& title,
                   const AnswerCaptions& captions);

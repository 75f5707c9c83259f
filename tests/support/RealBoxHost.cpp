#include "RealBoxHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <QtTest>

BoxHand::BoxHand() : m_timer(new QTimer(this))
{
    // The boxes are modal and run their own event loop: a timer is how the test gets a turn.
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &BoxHand::poll);
    m_timer->start();
}

QStringList BoxHand::seenTexts() const
{
    QStringList texts;
    for (const Seen& s : m_seen)
        texts.push_back(s.text);
    return texts;
}

void BoxHand::poll()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // Boxes are made on the stack, so a later box may have an earlier one's address: mark them.
        if (!box || !box->isVisible() || box->property("boxHandSeen").toBool())
            continue;
        box->setProperty("boxHandSeen", true);
        if (onShown)
            onShown(box);
        if (m_steps.isEmpty()) {
            m_seen.push_back({box->text(), false});
            giveUp(box, "No step left for the box");
        } else {
            act(box);
        }
        return;
    }
}

void BoxHand::act(QMessageBox* box)
{
    const Step step = m_steps.takeFirst();
    Seen seen{box->text(), false};
    if (step.tryToEscape) {
        // Esc goes where the user's key goes: the focused button, which passes it to the box.
        QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(focus, Qt::Key_Escape);
        if (box->isVisible() && box->windowHandle())
            box->windowHandle()->close();
        if (box->isVisible())
            box->close();
        QCoreApplication::processEvents();
        seen.stayedAfterEscape = box->isVisible();
    }
    m_seen.push_back(seen);
    if (!box->isVisible())
        return;
    for (QAbstractButton* button : box->buttons()) {
        if (!step.button.isEmpty() && button->text() == step.button) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    giveUp(box, "No button to click in the box");
}

void BoxHand::giveUp(QMessageBox* box, const char* why)
{
    // A box left open would hang the test until its time runs out; the test's checks show the failure.
    ++m_failures;
    qWarning("%s: %s", why, qPrintable(box->text()));
    box->done(QDialog::Rejected);
}

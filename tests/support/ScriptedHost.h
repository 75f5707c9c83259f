#pragma once

#include "HostServices.h"

#include <QList>
#include <QString>
#include <QStringList>

// Host services for tests: a chosen program folder, scripted message-box answers,
// and a record of what was asked and whether the program ended.
class ScriptedHost : public HostServices
{
public:
    struct Shown
    {
        QString text;
        int buttons;
        QString title;
    };

    explicit ScriptedHost(QString folder = QString()) : m_folder(std::move(folder)) {}

    QString programFolder() const override { return m_folder; }
    void setProgramFolder(const QString& folder) { m_folder = folder; }

    // Answers given to the next message boxes, in order. A box with no scripted answer
    // fails the test that shows it and answers Cancel/No/OK.
    void queueAnswers(std::initializer_list<int> answers) { m_answers.append(QList<int>(answers)); }
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }

    int messageBox(const QString& text, int buttons, const QString& title) override;
    void programEnd() override { ++m_ends; }

    const QList<Shown>& shown() const { return m_shown; }
    void clearShown() { m_shown.clear(); }
    int programEnds() const { return m_ends; }
    bool unexpectedBox() const { return m_unexpected; }

private:
    QString m_folder;
    QList<int> m_answers;
    QList<Shown> m_shown;
    int m_ends = 0;
    bool m_unexpected = false;
};

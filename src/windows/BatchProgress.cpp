#include "BatchProgress.h"

#include "Texts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The bar counts in thousandths: byte counts do not fit its int range.
constexpr int BarSteps = 1000;
// Speed and time left need some work done before they mean anything.
constexpr qint64 MinimumSampleMs = 200;

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& accessibleName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAccessibleName(accessibleName);
    // Screen readers reach the texts with the keyboard as well.
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
    return label;
}

// A screen reader hears the figures that change many times a second at this pace at most.
constexpr qint64 SpokenFiguresMs = 2000;

// A label whose name says what it is carries what it shows as its description, so a screen reader
// hears both. Qt announces every description it is given, changed or not: only changes are given.
void speak(QLabel* label, const QString& spoken)
{
    if (label->accessibleDescription() != spoken)
        label->setAccessibleDescription(spoken);
}

void showValue(QLabel* label, const QString& text, const QString& spoken)
{
    label->setText(text);
    speak(label, spoken);
}
} // namespace

BatchProgress::BatchProgress(const QString& title, bool move) : QWidget(nullptr, Qt::Dialog)
{
    setObjectName(QStringLiteral("BatchProgress"));
    setWindowTitle(title);
    setAccessibleName(title);
    const Texts::ProgressTexts& texts = Texts::progress(move);
    setAccessibleDescription(texts.description);

    m_count = makeLabel(this, QStringLiteral("BatchCount"), texts.count);
    m_name = makeLabel(this, QStringLiteral("BatchName"), texts.name);
    // Long names must not widen the window.
    m_name->setMinimumWidth(320);
    m_name->setMaximumWidth(480);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("BatchBar"));
    m_bar->setAccessibleName(texts.bar);
    m_bar->setRange(0, BarSteps);
    m_bar->setValue(0);
    m_speed = makeLabel(this, QStringLiteral("BatchSpeed"), texts.speed);
    m_left = makeLabel(this, QStringLiteral("BatchTimeLeft"), texts.timeLeft);
    m_cancelButton = new QPushButton(texts.cancel, this);
    m_cancelButton->setObjectName(QStringLiteral("BatchCancel"));
    m_cancelButton->setAccessibleName(texts.cancel);
    m_cancelButton->setDefault(true);

    auto* figures = new QHBoxLayout;
    figures->addWidget(m_speed);
    figures->addStretch();
    figures->addWidget(m_left);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_name);
    layout->addWidget(m_bar);
    layout->addLayout(figures);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);

    connect(m_cancelButton, &QPushButton::clicked, this, &BatchProgress::requestCancel);
}

void BatchProgress::setCurrent(int place, int count, const QString& name)
{
    const QString countText = QStringLiteral("%1 / %2").arg(place).arg(count);
    showValue(m_count, countText, countText);
    // The full name for screen readers, whatever the label shows.
    showValue(m_name, m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, m_name->maximumWidth()), name);
}

void BatchProgress::setBytes(qint64 done, qint64 total, qint64 elapsedMs)
{
    const int value = total > 0 ? static_cast<int>(std::min<qint64>(done, total) * BarSteps / total) : 0;
    m_bar->setValue(value);
    if (elapsedMs < MinimumSampleMs || done <= 0) {
        showValue(m_speed, QString(), QString());
        showValue(m_left, QString(), QString());
        return;
    }
    const double speed = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
    m_speed->setText(Texts::speed(speed));
    m_left->setText(Texts::timeLeft(
        static_cast<qint64>(static_cast<double>(std::max<qint64>(0, total - done)) / speed + 0.5)));
    // The eye takes every update; a listener gets the figures now and then, the first ones at once.
    if (m_speed->accessibleDescription().isEmpty() || !m_spokenAt.isValid() ||
        m_spokenAt.elapsed() >= SpokenFiguresMs) {
        m_spokenAt.start();
        speak(m_speed, m_speed->text());
        speak(m_left, m_left->text());
    }
}

void BatchProgress::centreOn(const QWidget* window)
{
    adjustSize();
    move(pos() + window->frameGeometry().center() - frameGeometry().center());
}

void BatchProgress::requestCancel()
{
    if (m_cancel)
        return;
    m_cancel = true;
    m_cancelButton->setEnabled(false);
    Q_EMIT cancelClicked();
}

void BatchProgress::closeEvent(QCloseEvent* event)
{
    // Closing the window asks for the same stop as the button.
    requestCancel();
    event->ignore();
}

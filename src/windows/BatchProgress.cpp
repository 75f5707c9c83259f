#include "BatchProgress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

BatchProgress::BatchProgress(const QString& title) : QWidget(nullptr, Qt::Dialog)
{
    setObjectName(QStringLiteral("BatchProgress"));
    setWindowTitle(title);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("BatchCount"));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("BatchName"));
    // Long names must not widen the window.
    m_name->setMinimumWidth(320);
    m_name->setMaximumWidth(480);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancelButton->setObjectName(QStringLiteral("BatchCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_name);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);

    connect(m_cancelButton, &QPushButton::clicked, this, &BatchProgress::requestCancel);
}

void BatchProgress::setCurrent(int place, int count, const QString& name)
{
    m_count->setText(QStringLiteral("%1 / %2").arg(place).arg(count));
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, m_name->maximumWidth()));
    m_bar->setRange(0, count);
    m_bar->setValue(place - 1);
}

void BatchProgress::requestCancel()
{
    m_cancel = true;
    m_cancelButton->setEnabled(false);
}

void BatchProgress::closeEvent(QCloseEvent* event)
{
    requestCancel();
    event->ignore();
}

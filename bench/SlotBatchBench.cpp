// The batch as the window runs it (request from the slot and the browser, the worker thread, the
// news handed back to the window's thread), to set against the engine alone in `copy`.
#include "BatchCopy.h"
#include "BenchCommand.h"
#include "FolderBrowser.h"
#include "FolderScan.h"
#include "NaturalOrder.h"
#include "SlotAccess.h"
#include "SlotBatch.h"
#include "Texts.h"

#include <QTextStream>

#include <numeric>

namespace {
// One slot aimed at DST; only its number is written, as the window's would be.
class BenchSlots : public SlotAccess
{
public:
    QString destination;
    QString number = QStringLiteral("0");
    int numberWrites = 0;

    QString copyPath(int) const override { return destination; }
    void setCopyPath(int, const QString&) override {}
    QString fileName(int) const override { return QString(); }
    void setFileName(int, const QString&) override {}
    QString fileNo(int) const override { return number; }
    void setFileNo(int, const QString& text) override
    {
        number = text;
        ++numberWrites;
    }
    void setStartRenCaption(int, const QString&) override {}
    void setStartRenEnabled(int, bool) override {}
};

// SRC with every file selected.
class BenchBrowser : public FolderBrowser
{
public:
    QString folder;
    QStringList names;

    bool setDrive(const QString&) override { return true; }
    QString dirPath() const override { return folder; }
    bool setDirPath(const QString&) override { return true; }
    bool setFilePath(const QString&) override { return true; }
    int fileCount() const override { return static_cast<int>(names.size()); }
    QString fileNameAt(int index) const override { return names.value(index); }
    bool fileSelected(int) const override { return true; }
    QList<int> selectedFiles() const override
    {
        QList<int> rows(names.size());
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    void refreshFiles() override {}
};

int runSlotCopy(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: mavelor-bench slotcopy SRC DST\n";
        return 2;
    }
    BenchBrowser browser;
    browser.folder = args.at(0);
    std::optional<QStringList> read = scanFolder(args.at(0), EntryKind::Files);
    if (!read) {
        err << "cannot read " << args.at(0) << '\n';
        return 2;
    }
    browser.names = std::move(*read);
    sortNatural(browser.names);
    BenchSlots slots;
    slots.destination = args.at(1) + QLatin1Char('/');

    SlotBatch batch(slots, browser, 0, false);
    const BatchOutcome& outcome = batch.run();
    if (outcome.failedCount() > 0 || batch.plan().outOfRange) {
        err << Texts::batchReport(batch.plan(), outcome) << '\n';
        return 1;
    }
    return 0;
}

BenchCommand slotCopyCommand("slotcopy", "SRC DST", runSlotCopy);
} // namespace

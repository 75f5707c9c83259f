#include "DestinationLoad.h"

#include "FolderBrowser.h"
#include "FolderLister.h"
#include "ListFileFormat.h"
#include "Paths.h"
#include "SequenceInference.h"
#include "SlotAccess.h"
#include "WorkValue.h"

#include <QHash>

#include <array>

namespace {
// One slot's field as the file gave it.
struct SlotField
{
    QString value;
    bool hadField = false;
    bool wasLine = false;
    QByteArray line;
};

std::array<SlotField, SlotCount> readFields(const QString& iniFile)
{
    ListFile::FieldReader file;
    file.open(iniFile); // a missing file makes every field read below fail
    // A failed read keeps the last field read: slots past a short file repeat it.
    std::array<SlotField, SlotCount> fields;
    QString readValue;
    for (SlotField& slot : fields) {
        const std::optional<QString> field = file.readField();
        slot.hadField = field.has_value();
        if (slot.hadField)
            readValue = *field;
        slot.value = readValue;
        slot.wasLine = slot.hadField && file.lastFieldWasLine();
        slot.line = slot.wasLine ? file.lastFieldLine() : QByteArray();
    }
    file.close();
    return fields;
}

void markSlot(LoadTarget& t, int i)
{
    if (t.ws.PathFrag == 1) {
        t.slots.setStartRenUsable(i, false);
        t.slots.setFileName(i, QString());
        t.slots.setFileNo(i, t.slots.copyPath(i).isEmpty() ? QString() : QStringLiteral("1"));
        t.slots.setNamesWhenNumbered(i, std::nullopt);
    } else {
        t.slots.setStartRenUsable(i, true);
    }
}

// The slots' folders, read side by side off this thread, each once, in the slots' order: a share that
// does not answer disables its slot after the limit instead of holding the window.
class SlotFolders
{
public:
    SlotFolders(const std::array<SlotField, SlotCount>& fields, int limitMs)
        : m_lister(namedFolders(fields), limitMs)
    {
    }

    // A folder named by several slots (a short file repeats its last field) is read once and kept
    // only until its last slot has it.
    FolderListing take(const QString& folder)
    {
        const int at = m_place.value(folder);
        FolderListing listing = m_kept.contains(at) ? m_kept.value(at) : m_lister.take(at);
        if (--m_uses[at] > 0)
            m_kept.insert(at, listing);
        else
            m_kept.remove(at);
        return listing;
    }

private:
    QStringList namedFolders(const std::array<SlotField, SlotCount>& fields)
    {
        QStringList folders;
        for (const SlotField& field : fields) {
            if (field.value.isEmpty())
                continue;
            if (!m_place.contains(field.value)) {
                m_place.insert(field.value, static_cast<int>(folders.size()));
                folders.push_back(field.value);
            }
            ++m_uses[m_place.value(field.value)];
        }
        return folders;
    }

    QHash<QString, int> m_place;
    QHash<int, int> m_uses;
    FolderLister m_lister;
    QHash<int, FolderListing> m_kept;
};

void loadSlot(LoadTarget& t, int i, const SlotField& field, SlotFolders& folders)
{
    t.ws.PathFrag = WorkValue::int16(field.hadField ? 0 : 1);
    t.slots.setCopyPath(i, field.value);
    if (field.value.isEmpty()) {
        t.slots.setFileName(i, QString());
        t.slots.setFileNo(i, QString());
        t.ws.PathFrag = WorkValue::int16(1);
        return;
    }
    FolderListing listing = folders.take(field.value);
    if (listing.state == FolderListing::State::NoAnswer && t.noAnswer && !t.noAnswer->contains(field.value))
        t.noAnswer->push_back(field.value);
    if (listing.state != FolderListing::State::Listed) {
        // A slot whose folder is not there is marked afterwards, which sets all that the inference would.
        t.ws.PathFrag = WorkValue::int16(1);
        return;
    }
    t.browser.showFiles(field.value, std::move(listing.files));
    Ref(t.slots, t.browser, i);
}
} // namespace

void loadDestinations(LoadTarget& t)
{
    t.ws.ChangeFrag = WorkValue::int16(0);
    t.ws.IniFile = Paths::inFolder(t.listFileFolder, ListFile::fileName());
    const std::array<SlotField, SlotCount> fields = readFields(t.ws.IniFile.toText());
    SlotFolders folders(fields, t.folderLimitMs);
    for (int i = 0; i < SlotCount; ++i) {
        const SlotField& field = fields.at(i);
        loadSlot(t, i, field, folders);
        markSlot(t, i);
        if (t.loaded)
            (*t.loaded)[i] = LoadedSlot{t.slots.copyPath(i), field.hadField, field.wasLine, field.line};
    }

    t.browser.setDrive(t.programFolder);
    t.browser.setDirPath(t.programFolder);
    t.browser.setFilePath(t.programFolder);
}

#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// What a look at a folder found.
struct FolderListing
{
    enum class State
    {
        Listed,    // an existing folder: its files (none when it cannot be read)
        NotFolder, // no folder by that name, or not an absolute path
        NoAnswer,  // its medium gave no answer in time
    };
    State state = State::NoAnswer;
    QStringList files; // names without folder, in no particular order
};

// Reads the files of several folders, a few side by side, each on a thread of its own, so that a
// share that stopped answering holds that thread and never the caller. The folders are taken in the
// order given; take() waits for one, handling the caller's events meanwhile, and gives it up once its
// medium has given nothing (the folder, another entry) for longer than the limit. A given-up thread ends by
// itself whenever the medium answers; what it read then is dropped.
class FolderLister
{
public:
    FolderLister(const QStringList& folders, int limitMs, int sideBySide = 4);
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    // The folder at index in the list given; each once, in order.
    FolderListing take(int index);

private:
    struct Shared;
    void startMore();

    std::shared_ptr<Shared> m_shared;
    QStringList m_folders;
    const int m_limitMs;
    const int m_sideBySide;
};

#pragma once

#include "Thumbnails.h"

#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <memory>

// Makes thumbnails on a small pool of its own workers, newest requests first, and hands each one to
// the thread that owns the loader through ready(). Stopping (or destroying it) drops what is queued
// and waits only for the pictures being decoded at that moment.
class ThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailLoader(Thumbnails::Settings settings, int workers = 2, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // A picture of the file for `key`; asked again for a key still queued, it is made once.
    void request(int key, const QString& fullName);
    // Queued requests for keys not in `keys` are dropped (pictures far from the view).
    void keepOnly(const QSet<int>& keys);
    // Drops every queued request and waits for those under way.
    void stop();
    // Keys asked for and not yet answered.
    bool pending(int key) const { return m_asked.contains(key); }

    // Thumbnail jobs under way in every loader: 0 soon after each one stops.
    static int working();

Q_SIGNALS:
    void ready(int key, const Thumbnails::Picture& picture);

private:
    struct Shared;
    Thumbnails::Settings m_settings;
    std::shared_ptr<Shared> m_shared;
    QThreadPool m_pool;
    QSet<int> m_asked;
    int m_order = 0;
};

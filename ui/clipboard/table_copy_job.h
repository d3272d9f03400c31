// The two clipboard forms of a large table, built on a thread of their own.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <thread>

#include "shaping/table_copy.h"

namespace uainflect {

/// Builds the tab-separated text and the HTML of a rectangle of cells away from the UI thread, one
/// rectangle at a time: a new one replaces one not yet built, whose result never comes. Lives on the UI
/// thread, where built() is emitted; its destructor waits for the row being built to end.
class table_copy_job : public QObject {
    Q_OBJECT

  public:
    explicit table_copy_job(QObject* parent = nullptr);
    ~table_copy_job() override;
    table_copy_job(const table_copy_job&) = delete;
    table_copy_job& operator=(const table_copy_job&) = delete;

    /// Starts building `cells` (rows of equally many cells). Their texts are shared with the caller's,
    /// never copied as a whole.
    void build(QList<QStringList> cells);
    /// The rectangle being built is not wanted any more: its result never comes.
    void cancel();
    /// Whether a rectangle is being built.
    bool is_building() const { return building_; }

  signals:
    /// The forms of the latest rectangle asked for, of `rows` rows and `columns` columns.
    void built(std::shared_ptr<table_copy> forms, int rows, int columns);

  private:
    void stop();

    unsigned latest_ = 0;
    bool building_ = false;
    std::jthread thread_;
};

}  // namespace uainflect

#include "ui/suggestions/form_finder.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace uainflect {

namespace {

const QString LOAD_FAILED =
    QStringLiteral("辞書形の候補は使えません: ウクライナ語の形態辞書（hunspell-uk）を読み込めませんでした");

struct question {
    unsigned id = 0;
    std::string word;
};

}  // namespace

struct form_finder::impl {
    explicit impl(morphology_files files) : files(std::move(files)) {}

    /// The dictionary thread's whole life: the load, then one question at a time until stopped.
    void serve(std::stop_token stop, form_finder* owner) {
        std::unique_ptr<morphology_dictionary> dictionary;
        try {
            dictionary = std::make_unique<morphology_dictionary>(files);
        } catch (const morphology_unavailable& e) {
            tell_unavailable(owner, QString::fromUtf8(e.what()));
            return;
        } catch (const std::exception&) {
            // Memory ran out, or hunspell failed in its own way.
            tell_unavailable(owner, LOAD_FAILED);
            return;
        }
        QMetaObject::invokeMethod(
            owner,
            [owner] {
                owner->impl_->is_loaded = true;
                emit owner->loaded();
            },
            Qt::QueuedConnection);
        for (;;) {
            question asked;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait(lock, stop, [this] { return pending.has_value(); })) return;
                asked = std::move(*pending);
                pending.reset();
            }
            QStringList forms;
            try {
                for (const std::string& form : dictionary->dictionary_forms(asked.word))
                    forms << QString::fromStdString(form);
            } catch (const std::exception&) {
                forms.clear();
            }
            QMetaObject::invokeMethod(
                owner,
                [owner, id = asked.id, word = QString::fromStdString(asked.word), forms] {
                    if (id == owner->impl_->latest) emit owner->forms_found(word, forms);
                },
                Qt::QueuedConnection);
        }
        // The dictionary goes with this thread, the one that used it.
    }

    static void tell_unavailable(form_finder* owner, const QString& reason) {
        QMetaObject::invokeMethod(
            owner,
            [owner, reason] {
                owner->impl_->is_unavailable = true;
                emit owner->unavailable(reason);
            },
            Qt::QueuedConnection);
    }

    const morphology_files files;
    // UI thread only.
    bool is_loaded = false;
    bool is_unavailable = false;
    unsigned latest = 0;  ///< the question whose answer is still wanted
    // Shared with the dictionary thread.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::optional<question> pending;
    // Last, so that it is stopped and joined before the members it uses go.
    std::jthread thread;
};

form_finder::form_finder(morphology_files files, QObject* parent)
    : QObject(parent), impl_(std::make_unique<impl>(std::move(files))) {}

form_finder::~form_finder() {
    // Joined here, while the object that its answers are posted to still exists; those still queued go
    // with it.
    if (impl_->thread.joinable()) {
        impl_->thread.request_stop();
        impl_->thread.join();
    }
}

void form_finder::start_loading() {
    if (impl_->thread.joinable()) return;
    impl_->thread = std::jthread([this](std::stop_token stop) { impl_->serve(std::move(stop), this); });
}

bool form_finder::is_loaded() const {
    return impl_->is_loaded;
}

bool form_finder::is_unavailable() const {
    return impl_->is_unavailable;
}

void form_finder::find_forms(const QString& word) {
    const unsigned id = ++impl_->latest;
    {
        const std::lock_guard lock(impl_->mutex);
        impl_->pending = question{id, word.toStdString()};
    }
    impl_->wake.notify_one();
}

void form_finder::forget() {
    ++impl_->latest;
    const std::lock_guard lock(impl_->mutex);
    impl_->pending.reset();
}

}  // namespace uainflect

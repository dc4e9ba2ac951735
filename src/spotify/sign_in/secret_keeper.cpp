/*
 * Turns each request into a closure on one shared queue, which a single worker drains one call at
 * a time. A closure runs its store call, turns an exception into problem text and posts the
 * callback to the user-interface thread. The UiThread is captured by reference, so it must outlive
 * the queued calls.
 */
#include "spotify/sign_in/secret_keeper.h"

#include "common/ui_thread.h"
#include "common/utf.h"
#include "spotify/sign_in/secret_store.h"
#include "spotify/web_api/rest_client.h"

#include <deque>
#include <mutex>

namespace tb {

// Shared by the keeper and its worker; the mutex guards both the calls and the flag.
struct SecretKeeper::Queue {
    std::mutex mutex;
    std::deque<std::function<void(SecretStore&)>> calls;
    bool draining = false; // a worker is running the calls
};

namespace {

std::u16string problemOf(const std::exception& e) {
    return fromUtf8(e.what());
}

} // namespace

SecretKeeper::SecretKeeper(std::shared_ptr<SecretStore> store, UiThread& ui)
    : store_(std::move(store)), ui_(ui), queue_(std::make_shared<Queue>()) {}

// Does not wait for queued calls: a running worker owns shares of the queue and the store and goes
// on without the keeper.
SecretKeeper::~SecretKeeper() = default;

void SecretKeeper::enqueue(std::function<void(SecretStore&)> call) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->calls.push_back(std::move(call));
        // A save on an idle queue starts the worker; an erase queued while that save runs is only
        // appended here and taken next.
        if (queue_->draining)
            return;
        queue_->draining = true;
    }
    // One worker at a time takes the calls in order; it ends when the queue is empty. It holds
    // the store and the queue itself, so neither goes away under it.
    RequestWorkerScope::start([queue = queue_, store = store_] {
        for (;;) {
            std::function<void(SecretStore&)> call;
            {
                std::lock_guard lock(queue->mutex);
                // The empty test and the flag's reset share one lock, so a call added meanwhile is
                // either seen here or finds the flag false and starts a new worker.
                if (queue->calls.empty()) {
                    queue->draining = false;
                    return;
                }
                call = std::move(queue->calls.front());
                queue->calls.pop_front();
            }
            // Runs outside the lock, so a slow store does not hold up enqueue.
            call(*store);
        }
    });
}

void SecretKeeper::load(std::string clientId, Loaded loaded) {
    enqueue([&ui = ui_, clientId = std::move(clientId),
             loaded = std::move(loaded)](SecretStore& store) {
        std::optional<std::string> token;
        std::u16string problem;
        try {
            token = store.loadRefreshToken(clientId);
        } catch (const std::exception& e) {
            problem = problemOf(e);
        }
        // Invoked without a check for emptiness, unlike a Done, so load needs a real callback.
        ui.post([loaded, token = std::move(token), problem] { loaded(token, problem); });
    });
}

void SecretKeeper::save(std::string clientId, std::string token, Done done) {
    enqueue([&ui = ui_, clientId = std::move(clientId), token = std::move(token),
             done = std::move(done)](SecretStore& store) {
        std::u16string problem;
        try {
            store.saveRefreshToken(clientId, token);
        } catch (const std::exception& e) {
            problem = problemOf(e);
        }
        if (done)
            ui.post([done, problem] { done(problem); });
    });
}

void SecretKeeper::erase(std::string clientId, Done done) {
    enqueue(
        [&ui = ui_, clientId = std::move(clientId), done = std::move(done)](SecretStore& store) {
            std::u16string problem;
            try {
                store.eraseRefreshToken(clientId);
            } catch (const std::exception& e) {
                problem = problemOf(e);
            }
            if (done)
                ui.post([done, problem] { done(problem); });
        });
}

void SecretKeeper::eraseIfStored(std::string clientId, std::string token, Done done) {
    enqueue([&ui = ui_, clientId = std::move(clientId), token = std::move(token),
             done = std::move(done)](SecretStore& store) {
        std::u16string problem;
        try {
            // Comparing and erasing within one queued call keeps this keeper's own saves from
            // coming between. With nothing stored the comparison is false, so nothing is erased
            // and the problem stays empty.
            if (store.loadRefreshToken(clientId) == token)
                store.eraseRefreshToken(clientId);
        } catch (const std::exception& e) {
            problem = problemOf(e);
        }
        if (done)
            ui.post([done, problem] { done(problem); });
    });
}

} // namespace tb

// A secret store held in memory, for tests of the code that keeps the sign-in: it counts the
// calls, remembers the last token saved, and can play a system that has no store at all.
// Safe to call from the worker threads the program uses while the test thread reads it.
#pragma once

#include "spotify/sign_in/secret_store.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tb::test {

class MemorySecretStore : public SecretStore {
public:
    std::optional<std::string> loadRefreshToken(const std::string& clientId) override {
        std::lock_guard lock(mutex_);
        ++loads_;
        refuseIfUnavailable();
        const auto found = tokens_.find(clientId);
        if (found == tokens_.end())
            return std::nullopt;
        return found->second;
    }

    void saveRefreshToken(const std::string& clientId, const std::string& token) override {
        std::lock_guard lock(mutex_);
        ++saves_;
        refuseIfUnavailable();
        tokens_[clientId] = token;
        lastSaved_ = token;
    }

    void eraseRefreshToken(const std::string& clientId) override {
        std::lock_guard lock(mutex_);
        ++erases_;
        refuseIfUnavailable();
        tokens_.erase(clientId);
    }

    // Every later call throws SecretStoreUnavailable (and is still counted) while this is on.
    void setUnavailable(bool unavailable) {
        std::lock_guard lock(mutex_);
        unavailable_ = unavailable;
    }

    // Puts a token in place as an earlier run would have left it; not counted as a save.
    void seed(const std::string& clientId, const std::string& token) {
        std::lock_guard lock(mutex_);
        tokens_[clientId] = token;
    }

    // What is stored for this Client ID now; none when nothing is.
    std::optional<std::string> stored(const std::string& clientId) const {
        std::lock_guard lock(mutex_);
        const auto found = tokens_.find(clientId);
        if (found == tokens_.end())
            return std::nullopt;
        return found->second;
    }

    // How many times each call was made, whether it succeeded or threw.
    int loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }
    int saves() const {
        std::lock_guard lock(mutex_);
        return saves_;
    }
    int erases() const {
        std::lock_guard lock(mutex_);
        return erases_;
    }
    // The token of the last save that succeeded; none before the first.
    std::optional<std::string> lastSaved() const {
        std::lock_guard lock(mutex_);
        return lastSaved_;
    }

private:
    void refuseIfUnavailable() const {
        if (unavailable_)
            throw SecretStoreUnavailable("the test's secret store is switched off");
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> tokens_;
    std::optional<std::string> lastSaved_;
    bool unavailable_ = false;
    int loads_ = 0;
    int saves_ = 0;
    int erases_ = 0;
};

} // namespace tb::test

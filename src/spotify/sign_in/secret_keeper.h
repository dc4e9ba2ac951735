// The secret store's calls, run off the user-interface thread one after another in the order
// they were asked for, so that a sign-out's removal can never be overtaken by an earlier
// save. Each result comes back on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tb {

class SecretStore;
class UiThread;

class SecretKeeper {
public:
    // `problem` is empty when the store answered; otherwise why it could not be used.
    using Loaded = std::function<void(std::optional<std::string> token, std::u16string problem)>;
    using Done = std::function<void(std::u16string problem)>;

    SecretKeeper(std::shared_ptr<SecretStore> store, UiThread& ui);
    ~SecretKeeper();
    SecretKeeper(const SecretKeeper&) = delete;
    SecretKeeper& operator=(const SecretKeeper&) = delete;

    void load(std::string clientId, Loaded loaded);
    void save(std::string clientId, std::string token, Done done = {});
    void erase(std::string clientId, Done done = {});
    // Erases what is stored only while it is still `token`: another copy of the program, or a
    // sign-in since, may have stored a newer one that is still good.
    void eraseIfStored(std::string clientId, std::string token, Done done = {});

private:
    struct Queue;
    void enqueue(std::function<void(SecretStore&)> call);

    std::shared_ptr<SecretStore> store_;
    UiThread& ui_;
    std::shared_ptr<Queue> queue_;
};

} // namespace tb

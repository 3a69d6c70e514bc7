// The slot through which a later layer replaces the peer logic's default answers (a class of
// virtual functions whose base implementation is the behaviour of a node without that layer).
#ifndef ZORVANE_P2P_INSTALLED_HOOKS_H
#define ZORVANE_P2P_INSTALLED_HOOKS_H

#include <atomic>
#include <memory>
#include <utility>

template <typename Hooks>
class CInstalledHooks
{
public:
    // Null brings back the defaults. Thread-safe; meant for start-up and tests.
    void Set(std::shared_ptr<Hooks> hooks) { std::atomic_store(&installed, std::move(hooks)); }
    // The installed implementation, or a default-constructed Hooks. Any thread; the caller keeps
    // what it got alive while it uses it, even if another is installed meanwhile.
    std::shared_ptr<Hooks> Get() const
    {
        static const auto defaults = std::make_shared<Hooks>();
        auto hooks = std::atomic_load(&installed);
        return hooks ? hooks : defaults;
    }

private:
    std::shared_ptr<Hooks> installed;
};

#endif // ZORVANE_P2P_INSTALLED_HOOKS_H

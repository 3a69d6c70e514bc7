// One replaceable implementation of a hook interface. Until something is installed (and after
// null is installed) the interface's own class, whose virtual functions are the defaults, answers.
// Installing and reading are thread-safe; a caller keeps the implementation it read alive for as
// long as it uses it.
#ifndef ZORVANE_NODE_HOOK_SLOT_H
#define ZORVANE_NODE_HOOK_SLOT_H

#include <atomic>
#include <memory>
#include <utility>

template <typename Hooks>
class CHookSlot
{
public:
    void Install(std::shared_ptr<Hooks> hooks) { std::atomic_store(&installed, std::move(hooks)); }

    std::shared_ptr<Hooks> Get() const
    {
        static const std::shared_ptr<Hooks> defaults = std::make_shared<Hooks>();
        std::shared_ptr<Hooks> hooks = std::atomic_load(&installed);
        return hooks ? hooks : defaults;
    }

private:
    std::shared_ptr<Hooks> installed;
};

#endif // ZORVANE_NODE_HOOK_SLOT_H

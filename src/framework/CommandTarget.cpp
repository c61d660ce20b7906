/*
 * Keeps two tables keyed by command id, one of plain command handlers and one of update handlers
 * that set a CommandUi's state. Each run method reports false for an id with no binding, so a
 * caller can pass the command on elsewhere. A second binding of an id is warned about and dropped.
 */
#include "framework/CommandTarget.h"

#include "framework/CommandUi.h"

#include <QtGlobal>

namespace fw {

bool CommandTarget::handlesCommand(int id) const
{
    return m_commands.contains(id);
}

bool CommandTarget::handlesUpdate(int id) const
{
    return m_updates.contains(id);
}

// True only once a bound handler has run; an unbound id returns false and runs nothing.
bool CommandTarget::runCommand(int id)
{
    const auto it = m_commands.find(id);
    if (it == m_commands.end())
        return false;
    // Copy first: the handler may rebind or destroy this target.
    const auto handler = it->second;
    handler();
    return true;
}

bool CommandTarget::runUpdate(CommandUi &ui)
{
    // The id comes from the ui itself, and the handler receives that same ui to set its state.
    const auto it = m_updates.find(ui.id());
    if (it == m_updates.end())
        return false;
    it->second(ui);
    return true;
}

void CommandTarget::onCommand(int id, std::function<void()> handler)
{
    // emplace leaves an existing entry untouched, so the return flag is the only sign of a clash.
    if (!m_commands.emplace(id, std::move(handler)).second)
        qWarning("command %d bound twice on one target; the first binding stays", id);
}

void CommandTarget::onUpdateCommand(int id, std::function<void(CommandUi &)> handler)
{
    if (!m_updates.emplace(id, std::move(handler)).second)
        qWarning("update handler for %d bound twice on one target; the first binding stays", id);
}

} // namespace fw

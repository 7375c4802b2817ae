#pragma once

#include <QtGlobal>

#include <utility>

/**
 * @brief The one shape of a notifying setter: compare, assign, notify.
 *
 * Assigns `value` to `field` and emits `notify` on `owner` when the two differ. Returns whether the
 * value changed, so that a setter can go on with what follows a change:
 *
 *     void Model::setEmail(const QString &email)
 *     {
 *         if (changeProperty(this, m_email, email, &Model::emailChanged))
 *             updateDerived();
 *     }
 *
 * Runs on the owner's thread, as its setters do.
 */
template<typename Owner, typename Field, typename Value, typename SignalOwner>
bool changeProperty(Owner *owner, Field &field, Value &&value, void (SignalOwner::*notify)())
{
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    Q_EMIT(owner->*notify)();
    return true;
}

/**
 * @brief `changeProperty` for a field whose null value means "none" (a null string, an invalid
 * date): none differs from an empty or equal-looking value.
 */
template<typename Owner, typename Field, typename SignalOwner>
bool changeNullableProperty(Owner *owner, Field &field, const Field &value, void (SignalOwner::*notify)())
{
    if (field == value && field.isNull() == value.isNull())
        return false;
    field = value;
    Q_EMIT(owner->*notify)();
    return true;
}

#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

/**
 * @brief Runs a task to its end in a nested event loop and returns its result or rethrows its
 * failure. (QCoro::waitFor never returns when the task throws.)
 */
namespace taskwait {

namespace detail {
template<typename T>
QCoro::Task<void> drive(
    QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        *result = co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

template<typename T> T wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto driver = detail::driveVoid(std::move(task), &error, &done, &loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto driver = detail::drive(std::move(task), &result, &error, &done, &loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

/** @brief What a task ended with: its result, or the failure of type @p Error it threw. */
template<typename T, typename Error> struct Outcome {
    std::optional<T> value;
    std::optional<Error> error;
};

/** @brief Runs @p task to its end; a failure of another type than @p Error goes on out. */
template<typename Error, typename T> Outcome<T, Error> outcome(QCoro::Task<T> task)
{
    try {
        return {wait(std::move(task)), std::nullopt};
    } catch (const Error &error) {
        return {std::nullopt, error};
    }
}

} // namespace taskwait

/*
 * Checks each call against its lock rule: connecting and disconnecting belong outside the
 * connection lock, sending audio inside it.
 */
#include "FakeTranslatorClient.h"

#include "ConnectionLockWatch.h"

FakeTranslatorClient::FakeTranslatorClient(
    ConnectionLockWatch &watch, TranslationMode mode, QString apiKey, QString model, QString voice, QString target)
    : mode(mode)
    , apiKey(std::move(apiKey))
    , model(std::move(model))
    , voice(std::move(voice))
    , targetLanguage(std::move(target))
    , m_watch(watch)
{ }

void FakeTranslatorClient::connect()
{
    m_watch.forbidden("connect");
    ++connectCount;
}

void FakeTranslatorClient::disconnect()
{
    m_watch.forbidden("disconnect");
    ++disconnectCount;
}

void FakeTranslatorClient::sendAudio(const QByteArray &pcm16)
{
    m_watch.required("sendAudio");
    // `sent` copies the list under this same mutex, so a test can read it while another thread is
    // adding audio.
    std::lock_guard lock(m_mutex);
    m_sent.push_back(pcm16);
}

std::vector<QByteArray> FakeTranslatorClient::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

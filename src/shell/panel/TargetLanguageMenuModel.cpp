#include "shell/panel/TargetLanguageMenuModel.h"

#include "engine/AppState.h"

#include <QVariantMap>

namespace {

const Strings &texts(const AppState *state)
{
    return state ? state->loc() : Strings::forLanguage(UILanguage::ru);
}

// The two regional-indicator symbols that spell a two-letter country code.
QString regionalIndicators(const char (&code)[3])
{
    const char32_t pair[] = {char32_t(0x1F1E6 + (code[0] - 'A')), char32_t(0x1F1E6 + (code[1] - 'A'))};
    return QString::fromUcs4(pair, 2);
}

} // namespace

TargetLanguageMenuModel::TargetLanguageMenuModel(QObject *parent)
    : QObject(parent)
{ }

void TargetLanguageMenuModel::setState(AppState *state)
{
    if (state == m_state)
        return;
    // A model that went away took its connections with it.
    if (m_state)
        m_state->disconnect(this);
    m_state = state;
    if (state) {
        connect(state, &AppState::targetLanguageChanged, this, &TargetLanguageMenuModel::targetChanged);
        connect(state, &AppState::uiLanguageChanged, this, [this] {
            Q_EMIT textsChanged();
            Q_EMIT targetChanged();
        });
        connect(state, &AppState::isRunningChanged, this, &TargetLanguageMenuModel::enabledChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT textsChanged();
    Q_EMIT targetChanged();
    Q_EMIT enabledChanged();
}

QString TargetLanguageMenuModel::sectionTitle() const
{
    return texts(m_state).translation;
}

QString TargetLanguageMenuModel::sourceFlag() const
{
    return flag(QStringLiteral("Auto"));
}

QString TargetLanguageMenuModel::sourceLabel() const
{
    return texts(m_state).displayName(QStringLiteral("Auto")).toLower();
}

QString TargetLanguageMenuModel::targetFlag() const
{
    return m_state ? flag(m_state->targetLanguage()) : QString();
}

QString TargetLanguageMenuModel::targetLabel() const
{
    return m_state ? texts(m_state).displayName(m_state->targetLanguage()).toLower() : QString();
}

QVariantList TargetLanguageMenuModel::items() const
{
    const Strings &s = texts(m_state);
    QVariantList items;
    const QStringList &languages = AppState::languages();
    // The first language is "Auto": the target is always a real language.
    for (qsizetype i = 1; i < languages.size(); ++i) {
        const QString &name = languages.at(i);
        items << QVariantMap {{QStringLiteral("name"), name},
            {QStringLiteral("title"), flag(name) + QStringLiteral("  ") + s.displayName(name)}};
    }
    return items;
}

bool TargetLanguageMenuModel::isEnabled() const
{
    return m_state && !m_state->isRunning();
}

void TargetLanguageMenuModel::choose(const QString &englishName)
{
    if (!isEnabled() || englishName == u"Auto" || !AppState::languages().contains(englishName))
        return;
    m_state->setTargetLanguage(englishName);
}

const QHash<QString, QString> &TargetLanguageMenuModel::flags()
{
    static const QHash<QString, QString> table {
        {QStringLiteral("Auto"), QStringLiteral("🌐")},
        {QStringLiteral("Russian"), regionalIndicators("RU")},
        {QStringLiteral("English"), regionalIndicators("US")},
        {QStringLiteral("Spanish"), regionalIndicators("ES")},
        {QStringLiteral("German"), regionalIndicators("DE")},
        {QStringLiteral("French"), regionalIndicators("FR")},
        {QStringLiteral("Italian"), regionalIndicators("IT")},
        {QStringLiteral("Portuguese"), regionalIndicators("PT")},
        {QStringLiteral("Chinese"), regionalIndicators("CN")},
        {QStringLiteral("Japanese"), regionalIndicators("JP")},
        {QStringLiteral("Korean"), regionalIndicators("KR")},
        {QStringLiteral("Ukrainian"), regionalIndicators("UA")},
        {QStringLiteral("Turkish"), regionalIndicators("TR")},
        {QStringLiteral("Arabic"), regionalIndicators("SA")},
        {QStringLiteral("Hindi"), regionalIndicators("IN")},
    };
    return table;
}

QString TargetLanguageMenuModel::flag(const QString &englishName)
{
    return flags().value(englishName, QStringLiteral("⚑"));
}

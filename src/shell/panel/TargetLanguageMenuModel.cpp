#include "shell/panel/TargetLanguageMenuModel.h"

#include "engine/AppState.h"

#include <QVariantMap>

namespace {

// The two regional-indicator symbols that spell a two-letter country code.
QString regionalIndicators(const char (&code)[3])
{
    const char32_t pair[] = {char32_t(0x1F1E6 + (code[0] - 'A')), char32_t(0x1F1E6 + (code[1] - 'A'))};
    return QString::fromUcs4(pair, 2);
}

} // namespace

TargetLanguageMenuModel::TargetLanguageMenuModel(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    connect(&m_state, &AppState::targetLanguageChanged, this, &TargetLanguageMenuModel::targetChanged);
    connect(&m_state, &AppState::uiLanguageChanged, this, [this] {
        Q_EMIT textsChanged();
        Q_EMIT targetChanged();
    });
    connect(&m_state, &AppState::isRunningChanged, this, &TargetLanguageMenuModel::enabledChanged);
}

QString TargetLanguageMenuModel::sectionTitle() const
{
    return m_state.loc().translation;
}

QString TargetLanguageMenuModel::sourceFlag() const
{
    return flag(QStringLiteral("Auto"));
}

QString TargetLanguageMenuModel::sourceLabel() const
{
    return m_state.loc().displayName(QStringLiteral("Auto")).toLower();
}

QString TargetLanguageMenuModel::targetFlag() const
{
    return flag(m_state.targetLanguage());
}

QString TargetLanguageMenuModel::targetLabel() const
{
    return m_state.loc().displayName(m_state.targetLanguage()).toLower();
}

QVariantList TargetLanguageMenuModel::items() const
{
    const Strings &s = m_state.loc();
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
    return !m_state.isRunning();
}

void TargetLanguageMenuModel::choose(const QString &englishName)
{
    if (!isEnabled() || englishName == u"Auto" || !AppState::languages().contains(englishName))
        return;
    m_state.setTargetLanguage(englishName);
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

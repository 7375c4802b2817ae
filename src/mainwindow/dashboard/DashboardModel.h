#pragma once

#include "mainwindow/MainWindowModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

/**
 * @brief The dashboard's frame: the sidebar's texts in the interface language, its page buttons,
 * its language switch and the program's version.
 *
 * QML type `DashboardModel`, made and owned by the main window's root, which it reads and writes
 * and which the dashboard view reads it from (`model.dashboard`); texts notify with `textsChanged`.
 * GUI thread only; the root outlives the model.
 */
class DashboardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString brandSubtitle READ brandSubtitle NOTIFY textsChanged)
    Q_PROPERTY(QString sectionsCaption READ sectionsCaption NOTIFY textsChanged)
    /**
     * @brief The page buttons in order: maps with "name", "title" and "symbol". Changes only with
     * the language, so the buttons stay the same items while the selection moves and can animate it
     * (each compares its name with the root's `selection`).
     */
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QString languageCaption READ languageCaption NOTIFY textsChanged)
    /** @brief RU then EN: maps with "code", "tooltip" and "language"; the same list throughout, so
     * the buttons stay across a switch and ease into their new look. */
    Q_PROPERTY(QVariantList languageButtons READ languageButtons CONSTANT)
    /** @brief The code of the chosen language's button: "RU" or "EN". */
    Q_PROPERTY(QString selectedLanguageCode READ selectedLanguageCode NOTIFY textsChanged)
    Q_PROPERTY(QString statusCaption READ statusCaption NOTIFY textsChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY textsChanged)
    Q_PROPERTY(QString versionCaption READ versionCaption NOTIFY textsChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

public:
    explicit DashboardModel(MainWindowModel &root, QObject *parent = nullptr);

    [[nodiscard]] QString brandSubtitle() const;
    [[nodiscard]] QString sectionsCaption() const;
    [[nodiscard]] QVariantList sections() const;
    [[nodiscard]] QString languageCaption() const;
    [[nodiscard]] static QVariantList languageButtons();
    [[nodiscard]] QString selectedLanguageCode() const;
    [[nodiscard]] QString statusCaption() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QString versionCaption() const;
    /** @brief The program's version, else "1.1.0". */
    [[nodiscard]] static QString appVersion();

    /** @brief The pages' raw names in the sidebar's order. */
    [[nodiscard]] static QStringList sectionNames();
    /** @brief The title of the page named @p section in the interface language; empty for none. */
    [[nodiscard]] static QString sectionTitle(const QString &section, bool russian);
    /** @brief The symbol of the page named @p section's button. */
    [[nodiscard]] static QString sectionSymbol(const QString &section);

    /** @brief Switches the interface language to "RU"/"ru" or "EN"/"en"; anything else does nothing. */
    Q_INVOKABLE void chooseLanguage(const QString &code);

Q_SIGNALS:
    void textsChanged();
    void sectionsChanged();

private:
    [[nodiscard]] bool russian() const;

    MainWindowModel &m_root;
};

#pragma once

/**
 * @brief Registers the palette, the drawn marks, the card pieces, the symbol table and the fonts
 * under the QML module "Quenlith" 1.0: the types `ZorvGlyph`, `ZorvStatusView`, `LanguageFlag`,
 * `AnimatedAsciiZorv`, `PanelCardBorder`, `PanelCard` (qrc:/qt/qml/Quenlith/PanelCard.qml) and
 * `TextInputCursor` (qrc:/qt/qml/Quenlith/TextInputCursor.qml), and the singletons `Theme`,
 * `Symbols` and `Fonts` (one instance per engine, owned by it).
 *
 * Call once on the GUI thread, after the application object exists and before any QML is loaded.
 */
void registerThemeQmlTypes();

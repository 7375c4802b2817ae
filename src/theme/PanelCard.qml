import QtQuick
import Qt5Compat.GraphicalEffects
import Quenlith.Theme

// The card style: the content clipped to a rounded rectangle with continuous corners of `radius`,
// with the same shape stroked 1 pt in `color` laid over it, over the same shape filled with `fill`
// (the card's background). Children go into the clipped content; the card sizes itself to them
// unless given a size.
//
// With shader effects the content is masked to the rounded shape. The software renderer has none
// and clips only to rectangles: there the content is clipped to the card's rectangle and the four
// corners outside the rounded shape are painted over in `backdrop`, the colour behind the card,
// which looks the same wherever that colour is opaque and plain (every card sits on the window's
// background, the default). A see-through backdrop cannot be painted over, so such a card keeps
// its square clip under the software renderer.
Item {
    id: card

    property real radius: 0
    property color color: "transparent"
    property color fill: "transparent"
    property color backdrop: Theme.bg
    default property alias content: body.data
    readonly property bool masked: GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: body.childrenRect.x + body.childrenRect.width
    implicitHeight: body.childrenRect.y + body.childrenRect.height

    PanelCardBorder {
        anchors.fill: parent
        radius: card.radius
        color: card.fill
        filled: true
        visible: card.fill.a > 0
    }

    Item {
        id: body
        anchors.fill: parent
        clip: !card.masked
        layer.enabled: card.masked
        layer.effect: OpacityMask {
            maskSource: mask
        }
    }

    PanelCardBorder {
        id: mask
        anchors.fill: parent
        radius: card.radius
        color: "black"
        filled: true
        visible: false
    }

    PanelCardBorder {
        objectName: "corners"
        anchors.fill: parent
        radius: card.radius
        color: card.backdrop
        inverted: true
        visible: !card.masked && card.backdrop.a > 0
    }

    PanelCardBorder {
        anchors.fill: parent
        radius: card.radius
        color: card.color
    }
}

// The program's choice of Qt Quick scene graph: software on a software rasteriser or without
// OpenGL, Qt's own otherwise, and whatever the environment names always left to Qt.

#include "app/QuickRendererChoice.h"

#include <QTest>

class QuickRendererChoiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
};

Q_DECLARE_METATYPE(QuickRendererChoice::Renderer)

void QuickRendererChoiceTest::choice_data()
{
    using R = QuickRendererChoice::Renderer;
    QTest::addColumn<QByteArray>("quickBackend");
    QTest::addColumn<QByteArray>("rhiBackend");
    // A null string: no OpenGL context could be made.
    QTest::addColumn<QString>("glRenderer");
    QTest::addColumn<R>("expected");

    QTest::newRow("llvmpipe") << QByteArray() << QByteArray() << "llvmpipe (LLVM 15.0.6, 256 bits)" << R::software;
    QTest::newRow("softpipe") << QByteArray() << QByteArray() << "softpipe" << R::software;
    QTest::newRow("swrast") << QByteArray() << QByteArray() << "Mesa DRI Software Rasterizer" << R::software;
    QTest::newRow("OpenSWR") << QByteArray() << QByteArray() << "SWR (LLVM 6.0.0, 256 bits)" << R::software;
    QTest::newRow("zink on lavapipe") << QByteArray() << QByteArray() << "zink (llvmpipe (LLVM 15.0.6, 256 bits))"
                                      << R::software;
    QTest::newRow("case of the name") << QByteArray() << QByteArray() << "LLVMpipe" << R::software;
    QTest::newRow("no OpenGL at all") << QByteArray() << QByteArray() << QString() << R::software;

    QTest::newRow("Intel") << QByteArray() << QByteArray() << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"
                           << R::platformDefault;
    QTest::newRow("AMD") << QByteArray() << QByteArray() << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"
                         << R::platformDefault;
    QTest::newRow("NVIDIA") << QByteArray() << QByteArray() << "NVIDIA GeForce GTX 1080/PCIe/SSE2"
                            << R::platformDefault;
    QTest::newRow("SWR inside a word") << QByteArray() << QByteArray() << "ANSWRX 9000" << R::platformDefault;
    QTest::newRow("swr in small letters") << QByteArray() << QByteArray() << "vendor swr card" << R::platformDefault;
    QTest::newRow("an empty name") << QByteArray() << QByteArray() << "" << R::platformDefault;

    QTest::newRow("QT_QUICK_BACKEND on llvmpipe")
        << QByteArray("software") << QByteArray() << "llvmpipe (LLVM 15.0.6, 256 bits)" << R::platformDefault;
    QTest::newRow("QSG_RHI_BACKEND on llvmpipe")
        << QByteArray() << QByteArray("opengl") << "llvmpipe (LLVM 15.0.6, 256 bits)" << R::platformDefault;
    QTest::newRow("QSG_RHI_BACKEND without OpenGL")
        << QByteArray() << QByteArray("vulkan") << QString() << R::platformDefault;
    QTest::newRow("blank QT_QUICK_BACKEND counts as unset")
        << QByteArray("  ") << QByteArray() << "llvmpipe (LLVM 15.0.6, 256 bits)" << R::software;
}

void QuickRendererChoiceTest::choice()
{
    QFETCH(QByteArray, quickBackend);
    QFETCH(QByteArray, rhiBackend);
    QFETCH(QString, glRenderer);
    QFETCH(QuickRendererChoice::Renderer, expected);
    const std::optional<QString> renderer = glRenderer.isNull() ? std::nullopt : std::optional<QString>(glRenderer);
    QCOMPARE(QuickRendererChoice::choose({quickBackend, rhiBackend}, renderer), expected);
}

QTEST_APPLESS_MAIN(QuickRendererChoiceTest)
#include "QuickRendererChoiceTest.moc"

// The program's choice of Qt Quick scene graph: software on a software rasteriser or without
// OpenGL, Qt's own otherwise, and whatever the environment names always left to Qt.

#include "app/QuickRendererChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Each `_data` slot fills a table, and Qt Test runs the slot of the same name once per row. Both
// checks get their input as plain arguments, the backend names and the renderer or a folder's
// path, so the rows don't depend on the graphics hardware of the machine that runs them.
class QuickRendererChoiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
    void graphicsDevice_data();
    void graphicsDevice();
};

// Test columns are stored by meta type, so the enum needs one to be a column and to be fetched
// again.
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
    // Together with the two "swr" rows further down, this fixes the match for SWR: capitals only
    // and a word of its own. The llvmpipe match, by contrast, ignores case.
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
    // The literal gives an empty but non-null string, so this row means a context that reported no
    // name. That is kept apart from the null string above, which means no OpenGL and picks
    // software.
    QTest::newRow("an empty name") << QByteArray() << QByteArray() << "" << R::platformDefault;

    QTest::newRow("QT_QUICK_BACKEND on llvmpipe")
        << QByteArray("software") << QByteArray() << "llvmpipe (LLVM 15.0.6, 256 bits)" << R::platformDefault;
    QTest::newRow("QSG_RHI_BACKEND on llvmpipe")
        << QByteArray() << QByteArray("opengl") << "llvmpipe (LLVM 15.0.6, 256 bits)" << R::platformDefault;
    // A named backend wins even where the missing OpenGL alone would pick software.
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
    // A table column can't hold an optional here, so null stands for nullopt. The test must be
    // isNull and not isEmpty, or the row with the empty name would turn into the one without
    // OpenGL.
    const std::optional<QString> renderer = glRenderer.isNull() ? std::nullopt : std::optional<QString>(glRenderer);
    QCOMPARE(QuickRendererChoice::choose({quickBackend, rhiBackend}, renderer), expected);
}

void QuickRendererChoiceTest::graphicsDevice_data()
{
    // Paths made under a device folder of the test's own, as the kernel names them.
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("expected");

    QTest::newRow("a card and its render node") << QStringList {"dri/card0", "dri/renderD128"} << true;
    QTest::newRow("a render node alone") << QStringList {"dri/renderD128"} << true;
    QTest::newRow("NVIDIA's driver") << QStringList {"nvidiactl", "nvidia0"} << true;
    QTest::newRow("no device folder at all") << QStringList {} << false;
    // A path that ends in a slash is made as a folder, any other as a file.
    QTest::newRow("an empty dri folder") << QStringList {"dri/"} << false;
    QTest::newRow("only the links by path") << QStringList {"dri/by-path/"} << false;
    QTest::newRow("other devices") << QStringList {"null", "snd/pcmC0D0p", "fb0"} << false;
}

void QuickRendererChoiceTest::graphicsDevice()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, expected);
    QTemporaryDir devices;
    QVERIFY(devices.isValid());
    for (const QString &path : paths) {
        const QString full = devices.filePath(path);
        if (path.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(full));
            continue;
        }
        // Opening a file for writing doesn't create its folders, so "dri/card0" needs "dri" first.
        QVERIFY(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        // An empty regular file stands for the device node, so the rows that expect true pass only
        // while the check doesn't ask for a real character device.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(QuickRendererChoice::hasGraphicsDevice(devices.path()), expected);
}

QTEST_APPLESS_MAIN(QuickRendererChoiceTest)
#include "QuickRendererChoiceTest.moc"

# The palette, the drawn marks, the symbol table and the fonts. Marks render into images; the
# timer test shows real Qt Quick windows on the offscreen platform with the software renderer.
quenlith_add_test(NAME test_theme_marks SOURCES ThemeMarksTest.cpp MarkRender.h LIBS quenlith_shell TIMEOUT 60
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
quenlith_add_test(NAME test_ascii_zorv SOURCES AsciiZorvTest.cpp MarkRender.h LIBS quenlith_shell TIMEOUT 60
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
quenlith_add_test(NAME test_theme_qml SOURCES ThemeQmlTest.cpp LIBS quenlith_shell TIMEOUT 60
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# The same scenes on the test X server, where Qt Quick renders through OpenGL and the card's rounded
# clip runs as a shader effect.
add_test(NAME test_theme_qml_xcb COMMAND test_theme_qml)
# Its windows take the focus on the shared desktop, so it holds the lock of the other X tests.
set_tests_properties(test_theme_qml_xcb PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=xcb LABELS services TIMEOUT 60
                     RESOURCE_LOCK x11_client_list)

# The palette, the drawn marks, the symbol table and the fonts. Marks render into images; the
# timer test shows real Qt Quick windows on the offscreen platform with the software renderer.
quenlith_add_test(NAME test_theme_marks SOURCES ThemeMarksTest.cpp MarkRender.h LIBS quenlith_shell TIMEOUT 60
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
quenlith_add_test(NAME test_ascii_zorv SOURCES AsciiZorvTest.cpp MarkRender.h LIBS quenlith_shell TIMEOUT 60
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen)

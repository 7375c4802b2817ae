# The tray mark, the panel's placement, and the delegate with its tray, menu and windows.
quenlith_add_test(NAME test_panelplacement SOURCES PanelPlacementTest.cpp LIBS quenlith_shell TIMEOUT 60)
quenlith_add_test(NAME test_zorviconengine SOURCES ZorvIconEngineTest.cpp LIBS quenlith_shell TIMEOUT 60)

# The update manager over the updater's doubles, and the message-box dialogs (offscreen).
quenlith_add_test(NAME test_updatemanager SOURCES UpdateManagerTest.cpp LIBS quenlith_shell TIMEOUT 60
                  ENVIRONMENT QT_QPA_PLATFORM=offscreen QUENLITH_UPDATE_FEED_URL=http://127.0.0.1:9/feed.xml)

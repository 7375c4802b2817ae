quenlith_add_test(NAME test_account_records SOURCES SupabaseAuthRecordsTest.cpp LIBS quenlith_account TIMEOUT 60)
quenlith_add_test(NAME test_account_manager SOURCES SupabaseAuthManagerTest.cpp MemoryKeychain.h
  LIBS quenlith_account quenlith_backend_double TIMEOUT 120)
quenlith_add_test(NAME test_account_keychain SOURCES AuthKeychainTest.cpp LIBS quenlith_account LABELS services TIMEOUT 60)
quenlith_add_test(NAME test_account_avatar SOURCES ProfileAvatarStoreTest.cpp LIBS quenlith_account TIMEOUT 60
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# Copies the documentation folder beside the executables; a missing folder or
# missing files leave an empty "Docs" (the window then shows "not found").
file(MAKE_DIRECTORY ${TARGET})
if(EXISTS ${SOURCE})
    file(COPY ${SOURCE}/ DESTINATION ${TARGET})
endif()

// askreplay: the questions-and-answers replay plug-in, made whole from the framework and the qa folder.

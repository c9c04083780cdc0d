// Module ptxtree: the session file as a block tree (filled in by the session-file work).
#pragma once
